#include "Quillary/Coordinator.h"

#include <algorithm>

#include "Quillary/Console.h"
#include "platform/tasks/Spawn.h"

namespace quillary {

platform::Task<void> CoordinatorProtocol::finish() {
    // Closing the window while tearing down may report the close again; only the first finish
    // runs.
    if (finishing_) co_return;
    finishing_ = true;
    // The parent drops this coordinator at the end; the frame keeps it alive until then.
    std::shared_ptr<CoordinatorProtocol> self = shared_from_this();

    platform::Task<void> ownTearDown = tearDown();
    co_await std::move(ownTearDown);

    const std::vector<std::shared_ptr<CoordinatorProtocol>> children = childCoordinators;
    for (const auto& child : children) {
        platform::Task<void> childFinish = child->finish();
        co_await std::move(childFinish);
    }

    cleanUp();

    if (std::shared_ptr<CoordinatorProtocol> parent = parentCoordinator()) {
        platform::Task<void> told = parent->childDidFinish(self);
        co_await std::move(told);
    }
}

platform::Task<void> CoordinatorProtocol::childDidFinish(
    std::shared_ptr<CoordinatorProtocol> child) {
    auto it = std::find(childCoordinators.begin(), childCoordinators.end(), child);
    if (it != childCoordinators.end()) childCoordinators.erase(it);
    co_return;
}

void WindowDelegateForCoordinatorFinish::windowWillClose(Window* window) {
    printLine("[Activation] windowWillClose: " + (window ? window->title() : std::string("<nil>")));
    // After the window has finished closing; the task keeps this delegate alive until it runs.
    auto finishParent = [self = shared_from_this()]() -> platform::Task<void> {
        std::shared_ptr<CoordinatorProtocol> parent = self->parent.lock();
        if (!parent) co_return;
        platform::Task<void> finished = parent->finish();
        co_await std::move(finished);
    };
    platform::spawn(std::move(finishParent), {.executor = &mainExecutor_});
}

void attachWindowDelegate(bool install, const std::shared_ptr<CoordinatorProtocol>& coordinator,
                          platform::Executor& mainExecutor) {
    if (!install) {
        coordinator->windowDelegate.reset();
        return;
    }
    if (coordinator->windowDelegate) return;
    auto delegate = std::make_shared<WindowDelegateForCoordinatorFinish>(mainExecutor);
    delegate->parent = coordinator;
    coordinator->windowDelegate = delegate;
    if (auto controller = coordinator->rootController()) {
        if (auto window = controller->window()) window->setDelegate(delegate);
    }
}

}  // namespace quillary
