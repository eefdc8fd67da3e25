/*
 * A widget holding one ShortcutRecorder and tying it to two bindings: whether it records and which
 * shortcut it holds. The configuration is fixed at construction and applied by updateControl.
 * Beginning a recording sets the recording binding to true. Ending one sets it to false and then
 * writes the control's value into the shortcut binding.
 */
#include "QuillaryUI/ShortcutView.h"

#include <QHBoxLayout>

namespace quillary::ui {

ShortcutView::ShortcutView(platform::Binding<bool> isRecording,
                           platform::Binding<std::optional<platform::Shortcut>> shortcut,
                           Configuration configuration,
                           std::function<platform::Cancellable()> pauseGlobalShortcutMonitor,
                           QWidget* parent)
    : QWidget(parent),
      isRecording_(std::move(isRecording)),
      shortcut_(std::move(shortcut)),
      configuration_(configuration) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    control_ = new ShortcutRecorder(this);
    control_->setMinimumWidth(140);
    // Handed to the control, which calls it at each recording start only while pausing is
    // configured.
    control_->pauseGlobalShortcutMonitor = std::move(pauseGlobalShortcutMonitor);
    control_->setObjectValue(shortcut_.get());
    // These callbacks capture this; control_ is a child of this, so they go with it.
    control_->didBeginRecording = [this] { isRecording_.set(true); };
    control_->didEndRecording = [this] {
        isRecording_.set(false);
        // Always handed back, unchanged or not, so the owner stores it again.
        shortcut_.set(control_->objectValue());
    };
    layout->addWidget(control_);
    updateControl();
}

// Applies every option and then re-reads the shortcut binding, so the control shows the binding's
// current value; the option setters that redraw do so with the value set earlier in the
// constructor.
void ShortcutView::updateControl() {
    control_->setDrawsASCIIEquivalentOfShortcut(configuration_.drawsASCIIEquivalentOfShortcut);
    control_->setAllowsEscapeToCancelRecording(configuration_.allowsEscapeToCancelRecording);
    control_->setAllowsDeleteToClearShortcutAndEndRecording(
        configuration_.allowsDeleteToClearShortcutAndEndRecording);
    control_->setPausesGlobalShortcutMonitorWhileRecording(
        configuration_.pausesGlobalShortcutMonitorWhileRecording);
    control_->setStringValueRespectsUserInterfaceLayoutDirection(
        configuration_.stringValueRespectsUserInterfaceLayoutDirection);
    control_->setAllowsModifierFlagsOnlyShortcut(configuration_.allowsModifierFlagsOnlyShortcut);
    control_->setAllowedModifierFlags(configuration_.allowedModifierFlags,
                                      configuration_.requiredModifierFlags,
                                      configuration_.allowsEmptyModifierFlags);
    control_->setObjectValue(shortcut_.get());
}

}  // namespace quillary::ui
