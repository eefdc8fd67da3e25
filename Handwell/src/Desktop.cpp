#include "Handwell/Desktop.h"

namespace handwell {

Desktop::Desktop(std::shared_ptr<platform::Accessibility> accessibility,
                 std::shared_ptr<const platform::Workspace> workspace)
    : accessibility_(std::move(accessibility)), workspace_(std::move(workspace)) {}

const std::shared_ptr<SystemWideElement>& Desktop::systemWideElement() const {
    std::call_once(systemWideOnce_, [this] {
        systemWide_ =
            std::make_shared<SystemWideElement>(accessibility_->systemWideElement(), workspace_);
    });
    return systemWide_;
}

bool UIElement::isProcessTrusted(const Desktop& desktop, bool prompt) {
    const platform::AXObject::Dictionary options{
        {platform::Accessibility::trustedCheckOptionPrompt, platform::AXObject{prompt}}};
    return desktop.accessibility()->isProcessTrusted(options);
}

bool checkIsProcessTrusted(const Desktop& desktop, bool prompt) {
    return UIElement::isProcessTrusted(desktop, prompt);
}

float UIElement::globalMessagingTimeout(const Desktop& desktop) {
    return desktop.systemWideElement()->messagingTimeout();
}

void UIElement::setGlobalMessagingTimeout(const Desktop& desktop, float seconds) {
    desktop.systemWideElement()->setMessagingTimeout(seconds);
}

}  // namespace handwell
