#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/values/Cancellable.h"
#include "platform/desktop/RunningApplication.h"

namespace platform {

// The desktop's picture of its running applications, and the changes to it.
//
// Changes are delivered on the main thread (the x11 implementation posts them there; the fake
// delivers them on the thread that makes the change). An observation lasts until its
// cancellable is cancelled or destroyed.
class Workspace {
public:
    using ApplicationHandler = std::function<void(const std::shared_ptr<RunningApplication>&)>;

    virtual ~Workspace() = default;

    // Every running application, in an order that stays the same between calls while
    // nothing launches or quits.
    virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications() const = 0;
    // The running application with this process identifier, or null.
    virtual std::shared_ptr<RunningApplication> runningApplication(pid_t pid) const = 0;
    // This process as a running application.
    virtual std::shared_ptr<RunningApplication> currentApplication() const = 0;
    // The application whose window has the keyboard focus, or null when none has.
    virtual std::shared_ptr<RunningApplication> frontmostApplication() const = 0;

    // Calls the handler with the frontmost application at once, before returning, and then
    // with the new one at every change.
    [[nodiscard]] virtual Cancellable observeFrontmostApplication(ApplicationHandler handler) = 0;
    // Calls the handler with each application that starts after the call.
    [[nodiscard]] virtual Cancellable observeLaunches(ApplicationHandler handler) = 0;
    // Calls the handler with each application that ends, already marked terminated.
    [[nodiscard]] virtual Cancellable observeTerminations(ApplicationHandler handler) = 0;
};

}  // namespace platform
