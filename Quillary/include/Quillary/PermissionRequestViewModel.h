#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Handwell/Desktop.h"
#include "Quillary/Observed.h"
#include "Quillary/Sleep.h"
#include "platform/values/Cancellable.h"
#include "platform/tasks/Executor.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/Task.h"

namespace quillary {

// The accessibility permission as the user sees it: whether the process is trusted now,
// whether it must be relaunched to use a permission granted after it started, and whether a
// request has started watching for the grant. One instance serves the whole run; the panel and
// the onboarding window show it together. Changes are announced only when a value differs.
//
// On this desktop the trust comes and goes with the window manager, which the user starts
// rather than grants: while the process is found untrusted (at creation, or by a check made
// elsewhere), the model checks again every pollInterval until it is trusted, with or without
// a request, so that what it shows turns to granted once a window manager runs. One chain of
// checks runs at a time. Main thread only.
class PermissionRequestViewModel : public std::enable_shared_from_this<PermissionRequestViewModel> {
    struct Passkey {};

public:
    // How long a poll waits before the next check.
    static constexpr std::chrono::milliseconds pollInterval{500};
    using Sleep = quillary::Sleep;

    // Checks the trust without the desktop's prompt: a process not trusted at this moment needs
    // a relaunch once the permission is granted, and is watched until it is trusted.
    static std::shared_ptr<PermissionRequestViewModel> make(
        std::shared_ptr<const handwell::Desktop> desktop, platform::Executor& mainExecutor,
        Sleep sleep = sleepOnBootClock);
    PermissionRequestViewModel(Passkey, std::shared_ptr<const handwell::Desktop> desktop,
                               platform::Executor& mainExecutor, Sleep sleep);
    ~PermissionRequestViewModel();

    bool hasAccessibilityPermissions() const { return hasAccessibilityPermissions_.get(); }
    void setHasAccessibilityPermissions(bool value) {
        hasAccessibilityPermissions_.setIfChanged(value);
    }
    bool needsRelaunch() const { return needsRelaunch_.get(); }
    void setNeedsRelaunch(bool value) { needsRelaunch_.setIfChanged(value); }
    bool isPolling() const { return isPolling_.get(); }
    void setIsPolling(bool value) { isPolling_.setIfChanged(value); }

    // Any of the three changed.
    [[nodiscard]] platform::CancellableBag observe(const std::function<void()>& observer) const;

    // Checks the trust with the desktop's prompt, then starts watching for the grant unless a
    // request of this run already did.
    void requestPermission();
    // Checks the trust without prompt; while not trusted, checks again pollInterval later
    // from a task on the main executor (unless a check is due already). The chain ends at the
    // first check that finds the process trusted, or when the model is gone.
    void pollPermission();
    // What a trust check made elsewhere found (the window list's, at each refresh): shown
    // at once, and while untrusted the model checks again pollInterval later, as it does
    // after a request.
    void noteTrust(bool trusted);

private:
    // The next check of the chain, pollInterval from now.
    void scheduleCheck();

    std::shared_ptr<const handwell::Desktop> desktop_;
    platform::Executor& mainExecutor_;
    Sleep sleep_;
    Observed<bool> hasAccessibilityPermissions_{false};
    Observed<bool> needsRelaunch_{false};
    Observed<bool> isPolling_{false};
    // A check of the chain is due: no other chain starts meanwhile.
    bool checkDue_ = false;
    std::optional<platform::JoinHandle<void>> pendingCheck_;
};

}  // namespace quillary
