#pragma once

#include <memory>
#include <vector>

#include "Quillary/Window.h"
#include "platform/tasks/Executor.h"
#include "platform/tasks/Task.h"

namespace quillary {

class WindowDelegateForCoordinatorFinish;

// What the window coordinators (the root and the about, settings and onboarding ones) share:
// a coordinator owns its window controller, its window delegate and its children, and finishing
// it tears down its own window, finishes its children in order and then tells its parent,
// which drops it. Coordinators are always held by shared pointers. Main thread only: the
// asynchronous operations run as tasks on the main executor.
class CoordinatorProtocol : public std::enable_shared_from_this<CoordinatorProtocol> {
public:
    virtual ~CoordinatorProtocol() = default;

    // The parent; none for the root.
    virtual std::shared_ptr<CoordinatorProtocol> parentCoordinator() const = 0;
    // The controller of the coordinator's window.
    virtual std::shared_ptr<WindowController> rootController() const = 0;

    // The children, in the order they were added.
    std::vector<std::shared_ptr<CoordinatorProtocol>> childCoordinators;
    // The delegate of the coordinator's window (see attachWindowDelegate).
    std::shared_ptr<WindowDelegateForCoordinatorFinish> windowDelegate;

    // Shows the coordinator's first window; nothing by default.
    virtual void start() {}

    // Tears down this coordinator, then finishes each child present when it began, in order
    // and depth first, then calls cleanUp() and tells the parent. Only the first call does
    // anything: finishing an already finishing or finished coordinator is harmless.
    virtual platform::Task<void> finish();
    // Releases the coordinator's own window and resources.
    virtual platform::Task<void> tearDown() = 0;
    // A step of finishing, after the children; nothing by default.
    virtual void cleanUp() {}
    // Drops the child (the first entry that is the same object); nothing when it is not a
    // child.
    virtual platform::Task<void> childDidFinish(std::shared_ptr<CoordinatorProtocol> child);

    bool hasBegunFinishing() const { return finishing_; }

private:
    bool finishing_ = false;
};

// Finishes a coordinator when the user closes its window: it traces "[Activation]
// windowWillClose: " with the window's title (or "<nil>"), then starts a task on the main
// executor that finishes the coordinator, if it still exists.
class WindowDelegateForCoordinatorFinish final
    : public WindowDelegate,
      public std::enable_shared_from_this<WindowDelegateForCoordinatorFinish> {
public:
    explicit WindowDelegateForCoordinatorFinish(platform::Executor& mainExecutor)
        : mainExecutor_(mainExecutor) {}

    std::weak_ptr<CoordinatorProtocol> parent;

    void windowWillClose(Window* window) override;

private:
    platform::Executor& mainExecutor_;
};

// With `install`: unless the coordinator has a window delegate already, makes one whose parent
// is the coordinator, keeps it in the coordinator's windowDelegate and makes it the delegate of
// the window of its root controller (when there is a window). Without: drops the coordinator's
// delegate; the window is not told.
void attachWindowDelegate(bool install, const std::shared_ptr<CoordinatorProtocol>& coordinator,
                          platform::Executor& mainExecutor);

}  // namespace quillary
