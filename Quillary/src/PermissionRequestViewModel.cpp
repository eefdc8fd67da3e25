#include "Quillary/PermissionRequestViewModel.h"

#include <chrono>

#include "Handwell/UIElement.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/TaskErrors.h"

namespace quillary {

std::shared_ptr<PermissionRequestViewModel> PermissionRequestViewModel::make(
    std::shared_ptr<const handwell::Desktop> desktop, platform::Executor& mainExecutor,
    Sleep sleep) {
    auto model = std::make_shared<PermissionRequestViewModel>(Passkey{}, std::move(desktop),
                                                              mainExecutor, std::move(sleep));
    if (!model->hasAccessibilityPermissions()) model->scheduleCheck();
    return model;
}

PermissionRequestViewModel::PermissionRequestViewModel(
    Passkey, std::shared_ptr<const handwell::Desktop> desktop, platform::Executor& mainExecutor,
    Sleep sleep)
    : desktop_(std::move(desktop)), mainExecutor_(mainExecutor), sleep_(std::move(sleep)) {
    const bool trusted = handwell::UIElement::isProcessTrusted(*desktop_, false);
    hasAccessibilityPermissions_.setIfChanged(trusted);
    needsRelaunch_.setIfChanged(!trusted);
}

platform::CancellableBag PermissionRequestViewModel::observe(
    const std::function<void()>& observer) const {
    platform::CancellableBag bag;
    hasAccessibilityPermissions_.observe(observer).store(bag);
    needsRelaunch_.observe(observer).store(bag);
    isPolling_.observe(observer).store(bag);
    return bag;
}

void PermissionRequestViewModel::requestPermission() {
    setHasAccessibilityPermissions(handwell::UIElement::isProcessTrusted(*desktop_, true));
    if (isPolling()) return;
    setIsPolling(true);
    pollPermission();
}

void PermissionRequestViewModel::pollPermission() {
    setHasAccessibilityPermissions(handwell::UIElement::isProcessTrusted(*desktop_, false));
    if (!hasAccessibilityPermissions()) scheduleCheck();
}

void PermissionRequestViewModel::noteTrust(bool trusted) {
    setHasAccessibilityPermissions(trusted);
    if (!trusted) scheduleCheck();
}

void PermissionRequestViewModel::scheduleCheck() {
    if (checkDue_) return;
    checkDue_ = true;
    std::weak_ptr<PermissionRequestViewModel> weak = weak_from_this();
    auto next = [weak, sleep = sleep_]() -> platform::Task<void> {
        bool cancelled = false;
        try {
            platform::Task<void> pause = sleep(pollInterval);
            co_await std::move(pause);
        } catch (const platform::CancellationError&) {
            cancelled = true;
        }
        auto self = weak.lock();
        if (!self) co_return;
        self->checkDue_ = false;
        if (!cancelled) self->pollPermission();
    };
    pendingCheck_ = platform::spawn(std::move(next), {.executor = &mainExecutor_});
}

PermissionRequestViewModel::~PermissionRequestViewModel() {
    // A check waiting for its time ends now rather than outlive the model.
    if (pendingCheck_) pendingCheck_->cancel();
}

}  // namespace quillary
