#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "QuillaryUI/ShortcutRecorder.h"
#include "platform/values/Binding.h"
#include "platform/values/Cancellable.h"
#include "platform/shortcut/Shortcut.h"

namespace quillary::ui {

// The shortcut recorder in a form: it shows the bound shortcut, reports through its two
// bindings whether it records and what it recorded, and passes its configuration to the
// control. The configuration and the bound shortcut reach the control at every
// updateControl(), the first right after construction. Main thread only.
class ShortcutView final : public QWidget {
    Q_OBJECT

public:
    struct Configuration {
        platform::ModifierFlags allowedModifierFlags = platform::Shortcut::modifierMask;
        platform::ModifierFlags requiredModifierFlags = 0;
        bool allowsEmptyModifierFlags = false;
        bool drawsASCIIEquivalentOfShortcut = true;
        bool allowsEscapeToCancelRecording = true;
        bool allowsDeleteToClearShortcutAndEndRecording = true;
        bool pausesGlobalShortcutMonitorWhileRecording = true;
        bool stringValueRespectsUserInterfaceLayoutDirection = false;
        bool allowsModifierFlagsOnlyShortcut = false;
    };

    // `pauseGlobalShortcutMonitor` gives the pause the control holds while it records.
    ShortcutView(platform::Binding<bool> isRecording,
                 platform::Binding<std::optional<platform::Shortcut>> shortcut,
                 Configuration configuration,
                 std::function<platform::Cancellable()> pauseGlobalShortcutMonitor,
                 QWidget* parent = nullptr);

    ShortcutRecorder* control() const { return control_; }
    void updateControl();

private:
    platform::Binding<bool> isRecording_;
    platform::Binding<std::optional<platform::Shortcut>> shortcut_;
    Configuration configuration_;
    ShortcutRecorder* control_ = nullptr;
};

}  // namespace quillary::ui
