#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/accessibility/fake/FakeAccessibility.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/fake/FakeApplicationActivation.h"
#include "platform/desktop/fake/FakeBundles.h"
#include "platform/desktop/fake/FakeEventMonitors.h"
#include "platform/desktop/fake/FakeIconTheme.h"
#include "platform/desktop/fake/FakeLoginItem.h"
#include "platform/desktop/fake/FakeOpener.h"
#include "platform/desktop/fake/FakeUpdater.h"
#include "platform/desktop/fake/FakeUserDirectories.h"
#include "platform/desktop/fake/FakeWorkspace.h"

namespace platform {

// A whole fake desktop. The workspace, the bundles and the accessibility interface are kept
// in step: launching an application lists it, gives it an application element and, when it
// has a bundle location and an information dictionary, a bundle; terminating it ends the
// process in both. The user directories lie under a root that does not exist until a test
// gives its own (a temporary directory).
struct FakeDesktop {
    struct Launched {
        std::shared_ptr<FakeRunningApplication> application;
        AXElementRef element;
    };

    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeAccessibility> accessibility = FakeAccessibility::make();
    std::shared_ptr<FakeBundles> bundles = std::make_shared<FakeBundles>();
    std::shared_ptr<FakeIconTheme> iconTheme = std::make_shared<FakeIconTheme>();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    std::shared_ptr<FakeEventMonitors> events = std::make_shared<FakeEventMonitors>();
    std::shared_ptr<FakeApplicationActivation> activation =
        std::make_shared<FakeApplicationActivation>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<FakeUserDirectories> userDirectories =
        std::make_shared<FakeUserDirectories>("/nonexistent/quillary-fake-home");

    Launched launch(pid_t pid, std::optional<std::string> bundleIdentifier,
                    ActivationPolicy policy = ActivationPolicy::regular) {
        return launch(FakeApplicationDescription{.pid = pid,
                                                 .bundleIdentifier = std::move(bundleIdentifier),
                                                 .activationPolicy = policy});
    }

    // The accessibility element exists before the launch is announced, as on a desktop.
    Launched launch(FakeApplicationDescription description,
                    std::optional<PropertyListDictionary> infoDictionary = std::nullopt) {
        if (description.bundleURL && infoDictionary) {
            bundles->add(Bundle{.url = *description.bundleURL,
                                .bundleIdentifier = description.bundleIdentifier,
                                .infoDictionary = std::move(infoDictionary),
                                .localizedInfoDictionary = std::nullopt});
        }
        auto element = accessibility->addApplication(description.pid);
        auto application = workspace->launch(std::move(description));
        return {std::move(application), element};
    }

    void terminate(pid_t pid) {
        accessibility->terminate(pid);
        workspace->terminate(pid);
    }

    DesktopServices services() const {
        return DesktopServices{.accessibility = accessibility,
                               .workspace = workspace,
                               .bundles = bundles,
                               .iconTheme = iconTheme,
                               .opener = opener,
                               .eventMonitors = events,
                               .keyboardLayout = events,
                               .pointer = events,
                               .activation = activation,
                               .loginItem = loginItem,
                               .updater = updater,
                               .userDirectories = userDirectories};
    }
};

}  // namespace platform
