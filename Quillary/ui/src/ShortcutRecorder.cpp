/*
 * A push button that records a key shortcut: a click starts a recording, and a second click
 * cancels it. While it records, each key event goes to a platform::ShortcutRecording built from
 * options_. These events come either through the widget's own Qt events, turned into platform
 * events by translateKey, or through a local monitor on keyEventMonitors_. As soon as the
 * recording reports an outcome other than recording, endRecording stores the recorded or cleared
 * value, tears down the monitor and any pause, and calls didEndRecording. The option setters only
 * change options_, which beginRecording hands to each new recording.
 */
#include "QuillaryUI/ShortcutRecorder.h"

#include <QFocusEvent>

#include "QuillaryUI/ShortcutText.h"

namespace quillary::ui {

// By default, keys are translated through translator_, which beginRecording resets so no state
// carries over from an earlier recording.
ShortcutRecorder::ShortcutRecorder(QWidget* parent)
    : QPushButton(parent),
      translateKey([this](const QKeyEvent& event) { return translator_.translate(event); }) {
    // Strong focus lets the button take keys at all; turning off auto-default keeps it from
    // becoming a dialog's default button.
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (isRecording()) {
            cancelRecording();
        } else {
            beginRecording();
        }
    });
    showText();
}

// Takes the monitor out of keyEventMonitors_, whose callback captures this and must not outlive
// it.
ShortcutRecorder::~ShortcutRecorder() { removeKeyMonitor(); }

void ShortcutRecorder::setKeyEventMonitors(std::shared_ptr<platform::EventMonitors> monitors) {
    // The monitor is removed through the old set before the swap; afterwards the new set would be
    // asked to remove a monitor it never added.
    removeKeyMonitor();
    keyEventMonitors_ = std::move(monitors);
}

void ShortcutRecorder::removeKeyMonitor() {
    // Without a monitor set, the handle is only dropped.
    if (keyMonitor_ && keyEventMonitors_) keyEventMonitors_->removeMonitor(*keyMonitor_);
    keyMonitor_.reset();
}

// These are read when the next recording begins.
void ShortcutRecorder::setAllowedModifierFlags(platform::ModifierFlags allowed,
                                               platform::ModifierFlags required,
                                               bool allowsEmptyModifierFlags) {
    options_.allowedModifierFlags = allowed;
    options_.requiredModifierFlags = required;
    options_.allowsEmptyModifierFlags = allowsEmptyModifierFlags;
}

void ShortcutRecorder::setAllowsEscapeToCancelRecording(bool allows) {
    options_.allowsEscapeToCancelRecording = allows;
}

void ShortcutRecorder::setAllowsDeleteToClearShortcutAndEndRecording(bool allows) {
    options_.allowsDeleteToClearShortcutAndEndRecording = allows;
}

void ShortcutRecorder::setAllowsModifierFlagsOnlyShortcut(bool allows) {
    options_.allowsModifierFlagsOnlyShortcut = allows;
}

void ShortcutRecorder::setDrawsASCIIEquivalentOfShortcut(bool draws) {
    drawsASCII_ = draws;
    showText();
}

void ShortcutRecorder::setKeyboardLayout(std::shared_ptr<const platform::KeyboardLayout> layout) {
    keyboardLayout_ = std::move(layout);
    showText();
}

void ShortcutRecorder::setStringValueRespectsUserInterfaceLayoutDirection(bool respects) {
    respectsLayoutDirection_ = respects;
    showText();
}

void ShortcutRecorder::setPausesGlobalShortcutMonitorWhileRecording(bool pauses) {
    pausesMonitor_ = pauses;
}

// A recording under way still overwrites this value if it ends as recorded or cleared.
void ShortcutRecorder::setObjectValue(std::optional<platform::Shortcut> value) {
    value_ = std::move(value);
    showText();
}

void ShortcutRecorder::beginRecording() {
    // A second begin while recording would add a second monitor and a second pause.
    if (isRecording()) return;
    recording_.emplace(options_);
    translator_.reset();
    // The Cancellable kept in pause_ is cancelled in endRecording.
    if (pausesMonitor_ && pauseGlobalShortcutMonitor) pause_ = pauseGlobalShortcutMonitor();
    if (keyEventMonitors_) {
        namespace Mask = platform::EventMasks;
        // recording_ is set before the monitor is added, so the callback already sees
        // isRecording() as true.
        keyMonitor_ = keyEventMonitors_->addLocalMonitor(
            Mask::keyDown | Mask::keyUp | Mask::flagsChanged,
            [this](const platform::Event& key) -> std::optional<platform::Event> {
                // Removed when the recording ends; the check keeps a delivery already under
                // way from reaching a control that no longer records.
                if (!isRecording()) return key;
                handleKey(key);
                return std::nullopt;
            });
    }
    // Drawn pressed while recording, and focused so that keys arrive and a later loss of focus
    // cancels the recording.
    setDown(true);
    setFocus(Qt::OtherFocusReason);
    showText();
    if (didBeginRecording) didBeginRecording();
}

// Whatever outcome the recording holds when cancelled decides the stored value, and a recording
// still in progress leaves value_ untouched.
void ShortcutRecorder::cancelRecording() {
    if (!isRecording()) return;
    endRecording();
}

void ShortcutRecorder::endRecording() {
    using Outcome = platform::ShortcutRecording::Outcome;
    // Any other outcome leaves value_ as it was.
    if (recording_->outcome() == Outcome::recorded) {
        value_ = recording_->recorded();
    } else if (recording_->outcome() == Outcome::cleared) {
        value_.reset();
    }
    // Cleared before showText and didEndRecording, so the text shows the value rather than held
    // modifiers and the callback sees isRecording() as false.
    recording_.reset();
    removeKeyMonitor();
    pause_.cancel();
    setDown(false);
    showText();
    if (didEndRecording) didEndRecording();
}

bool ShortcutRecorder::event(QEvent* event) {
    // Tab and Backtab would move the focus before reaching keyPressEvent.
    if (isRecording() && event->type() == QEvent::KeyPress) {
        handleKey(static_cast<QKeyEvent*>(event));
        return true;
    }
    // Returning true above keeps QPushButton from acting on the key, such as Space clicking it.
    return QPushButton::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (isRecording()) {
        handleKey(event);
    } else {
        QPushButton::keyPressEvent(event);
    }
}

// Releases reach the recording too, since event() intercepts only presses.
void ShortcutRecorder::keyReleaseEvent(QKeyEvent* event) {
    if (isRecording()) {
        handleKey(event);
    } else {
        QPushButton::keyReleaseEvent(event);
    }
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    // Clicking elsewhere or tabbing away cancels, and the focus event still passes on so the
    // button updates its look.
    cancelRecording();
    QPushButton::focusOutEvent(event);
}

void ShortcutRecorder::handleKey(QKeyEvent* event) {
    // Accepted even when translateKey gives nothing, so the key never travels to the parent; an
    // untranslated key is dropped and recording goes on.
    event->accept();
    std::optional<platform::Event> key = translateKey ? translateKey(*event) : std::nullopt;
    if (key) handleKey(*key);
}

void ShortcutRecorder::handleKey(const platform::Event& key) {
    // Only the recording outcome keeps going, with a redraw to show the modifiers now held; every
    // other outcome ends it.
    if (recording_->handle(key) == platform::ShortcutRecording::Outcome::recording) {
        showText();
        return;
    }
    endRecording();
}

// While recording, only held modifiers are written: for example, held Shift and Control become a
// Shortcut with KeyCodes::none, which shortcutText writes as modifiers alone. With none held, the
// recording placeholder is shown. Otherwise the stored value is shown, or the placeholder when
// there is none or it can't be written.
void ShortcutRecorder::showText() {
    if (recording_) {
        const platform::ModifierFlags held = recording_->heldModifiers();
        const QString modifiers =
            held != 0 ? shortcutText(platform::Shortcut(platform::KeyCodes::none, held))
                      : QString();
        setText(!modifiers.isEmpty() ? modifiers : tr(recordingPlaceholder));
        return;
    }
    const QString text = shortcutText(value_, drawsASCII_, keyboardLayout_.get());
    setText(!text.isEmpty() ? text : tr(placeholder));
}

}  // namespace quillary::ui
