#include "Quillary/LoginLaunchController.h"

#include <exception>

#include "Quillary/Console.h"
#include "platform/values/Error.h"
#include "platform/tasks/Continuation.h"
#include "platform/tasks/Spawn.h"

namespace quillary {

LoginLaunchController::LoginLaunchController(std::shared_ptr<platform::LoginItem> loginItem,
                                             platform::Executor& mainExecutor)
    : loginItem_(std::move(loginItem)), mainExecutor_(mainExecutor) {}

bool LoginLaunchController::isEnabled() const {
    return loginItem_->status() == platform::LoginItem::Status::enabled;
}

void LoginLaunchController::setIsEnabled(bool enabled) {
    auto request = [self = shared_from_this(), enabled]() -> platform::Task<void> {
        platform::Task<void> set = self->setEnabled(enabled);
        co_await std::move(set);
    };
    platform::spawn(std::move(request), {.executor = &mainExecutor_});
}

platform::Task<void> LoginLaunchController::setEnabled(bool enabled) {
    if (isThinking()) co_return;
    setIsThinking(true);
    std::exception_ptr failure;
    if (enabled) {
        try {
            loginItem_->registerItem();
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        auto unregister = [item = loginItem_](platform::Continuation<void> continuation) {
            item->unregisterItem([continuation](std::exception_ptr error) {
                if (error) {
                    continuation.resumeThrowing(error);
                } else {
                    continuation.resume();
                }
            });
        };
        try {
            co_await platform::withContinuation<void>(std::move(unregister));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) printLine("Error setting launch at login: " + platform::describe(failure));
    setIsThinking(false);
}

}  // namespace quillary
