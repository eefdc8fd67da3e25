#pragma once

#include <functional>
#include <memory>

#include "Quillary/Observed.h"
#include "platform/values/Cancellable.h"
#include "platform/desktop/LoginItem.h"
#include "platform/tasks/Executor.h"
#include "platform/tasks/Task.h"

namespace quillary {

// The settings window's door to the login items: whether the application starts at login,
// and registering or unregistering it. The desktop's record is the only one; nothing is
// stored here. One instance serves the whole run (the root coordinator makes it at the first
// settings window and hands it to every one). Main thread only.
class LoginLaunchController : public std::enable_shared_from_this<LoginLaunchController> {
public:
    LoginLaunchController(std::shared_ptr<platform::LoginItem> loginItem,
                          platform::Executor& mainExecutor);

    // Read anew each time: true exactly when the desktop reports the item enabled (not when it
    // awaits approval).
    bool isEnabled() const;
    // Starts setEnabled(enabled) as a task on the main executor and returns at once, so a read
    // right after still reports the old status.
    void setIsEnabled(bool enabled);

    // True while a request is in flight; a change is announced only when the value differs.
    bool isThinking() const { return isThinking_.get(); }
    void setIsThinking(bool thinking) { isThinking_.setIfChanged(thinking); }
    [[nodiscard]] platform::Cancellable observeIsThinking(std::function<void()> observer) const {
        return isThinking_.observe(std::move(observer));
    }

    // Registers (true) or unregisters (false) the application as a login item. A request made
    // while another is in flight is dropped. A failure is printed as "Error setting launch at
    // login: " with the error's text; the caller learns the outcome by reading isEnabled again.
    // The caller keeps the controller alive until the task ends.
    platform::Task<void> setEnabled(bool enabled);

private:
    std::shared_ptr<platform::LoginItem> loginItem_;
    platform::Executor& mainExecutor_;
    Observed<bool> isThinking_{false};
};

}  // namespace quillary
