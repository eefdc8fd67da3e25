#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/accessibility/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeWorkspace.h"

namespace platform {

// The fake workspace and the fake accessibility interface kept in step: launching an
// application lists it and gives it an application element; terminating it does both
// the other way.
struct FakeDesktop {
    struct Launched {
        std::shared_ptr<FakeRunningApplication> application;
        AXElementRef element;
    };

    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeAccessibility> accessibility = FakeAccessibility::make();

    Launched launch(pid_t pid, std::optional<std::string> bundleIdentifier,
                    ActivationPolicy policy = ActivationPolicy::regular) {
        auto application = workspace->launch(pid, std::move(bundleIdentifier), policy);
        return {std::move(application), accessibility->addApplication(pid)};
    }

    void terminate(pid_t pid) {
        workspace->terminate(pid);
        accessibility->terminate(pid);
    }
};

}  // namespace platform
