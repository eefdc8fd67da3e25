#pragma once

#include <QKeyEvent>
#include <QPushButton>
#include <functional>
#include <optional>

#include "QuillaryUI/QtKeyTranslator.h"
#include "platform/values/Cancellable.h"
#include "platform/desktop/EventMonitors.h"
#include "platform/desktop/KeyboardLayout.h"
#include "platform/shortcut/Shortcut.h"
#include "platform/shortcut/ShortcutRecording.h"

namespace quillary::ui {

// A control that shows a keyboard shortcut and records a new one when clicked: it then shows
// the modifiers held, takes the first acceptable key or modifier-only chord (see
// platform::ShortcutRecording), and ends on Escape (the old shortcut stays), Delete (no
// shortcut), a click, or losing the keyboard (the old shortcut stays). Keys typed while it
// records go nowhere else. Main thread only.
class ShortcutRecorder final : public QPushButton {
    Q_OBJECT

public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // What a recording accepts. Changing it ends no recording; the next one uses it.
    void setAllowedModifierFlags(platform::ModifierFlags allowed, platform::ModifierFlags required,
                                 bool allowsEmptyModifierFlags);
    void setAllowsEscapeToCancelRecording(bool allows);
    void setAllowsDeleteToClearShortcutAndEndRecording(bool allows);
    void setAllowsModifierFlagsOnlyShortcut(bool allows);
    // Name keys as the keyboard labels them (see setKeyboardLayout) rather than by the
    // characters recorded.
    void setDrawsASCIIEquivalentOfShortcut(bool draws);
    // Where the keys' labels come from; without it keys are named as on a US keyboard.
    void setKeyboardLayout(std::shared_ptr<const platform::KeyboardLayout> layout);
    // Kept for the control's settings: the desktop's notation is laid out by the toolkit in
    // either direction.
    void setStringValueRespectsUserInterfaceLayoutDirection(bool respects);
    // While recording, hold the pause that `pauseGlobalShortcutMonitor` gives, if any.
    void setPausesGlobalShortcutMonitorWhileRecording(bool pauses);
    std::function<platform::Cancellable()> pauseGlobalShortcutMonitor;

    // Turns Qt's key events into the platform's; a QtKeyTranslator, reset at every
    // recording's start, unless replaced.
    std::function<std::optional<platform::Event>(const QKeyEvent&)> translateKey;
    // Where the application's own key events come from as the activation shortcut's monitors
    // see them. While it records, the control takes its keys from a local monitor here and
    // keeps them from the window, so that what it records is named as the monitors will name
    // the keys typed later (Qt names a key by the symbol the modifiers held make of it: Alt
    // with Shift held is Meta on common layouts). Keys that no monitor brings still arrive
    // from Qt and go through translateKey.
    void setKeyEventMonitors(std::shared_ptr<platform::EventMonitors> monitors);

    // Told when a recording begins and after it has ended (objectValue is then the outcome).
    std::function<void()> didBeginRecording;
    std::function<void()> didEndRecording;

    const std::optional<platform::Shortcut>& objectValue() const { return value_; }
    void setObjectValue(std::optional<platform::Shortcut> value);
    bool isRecording() const { return recording_.has_value(); }

    void beginRecording();
    // Ends a recording and keeps the shortcut it began with.
    void cancelRecording();

    static constexpr const char* placeholder = "Record Shortcut";
    static constexpr const char* recordingPlaceholder = "Type Shortcut";

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void handleKey(QKeyEvent* event);
    void handleKey(const platform::Event& key);
    void removeKeyMonitor();
    void endRecording();
    void showText();

    platform::ShortcutRecordingOptions options_;
    bool drawsASCII_ = true;
    bool respectsLayoutDirection_ = false;
    bool pausesMonitor_ = false;
    std::optional<platform::Shortcut> value_;
    std::optional<platform::ShortcutRecording> recording_;
    platform::Cancellable pause_;
    std::shared_ptr<platform::EventMonitors> keyEventMonitors_;
    std::shared_ptr<const platform::KeyboardLayout> keyboardLayout_;
    std::optional<platform::EventMonitorToken> keyMonitor_;
    QtKeyTranslator translator_;
};

}  // namespace quillary::ui
