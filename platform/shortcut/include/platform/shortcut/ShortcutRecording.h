#pragma once

#include <optional>

#include "platform/desktop/Event.h"
#include "platform/shortcut/Shortcut.h"

namespace platform {

// What a shortcut recorder accepts.
struct ShortcutRecordingOptions {
    // A shortcut may use only these modifiers and must use all the required ones.
    ModifierFlags allowedModifierFlags = Shortcut::modifierMask;
    ModifierFlags requiredModifierFlags = 0;
    // Whether a key without any modifier is a shortcut.
    bool allowsEmptyModifierFlags = false;
    // Escape, with no modifier, ends the recording and keeps the old shortcut.
    bool allowsEscapeToCancelRecording = true;
    // Delete, with no modifier, ends the recording with no shortcut.
    bool allowsDeleteToClearShortcutAndEndRecording = true;
    // Modifiers alone are a shortcut: the chord is taken when the first of its keys is
    // released with no other key typed meanwhile.
    bool allowsModifierFlagsOnlyShortcut = false;
};

// One recording of a shortcut, fed the key events typed while it lasts (key-down, key-up and
// modifier changes, in the numbering of Event.h). It ends with the first event that
// cancels, clears or makes an acceptable shortcut; a key that makes no acceptable shortcut is
// passed over and the recording goes on. Events after the end change nothing.
class ShortcutRecording {
public:
    enum class Outcome { recording, cancelled, cleared, recorded };

    explicit ShortcutRecording(ShortcutRecordingOptions options) : options_(options) {}

    Outcome handle(const Event& event);

    Outcome outcome() const { return outcome_; }
    // The shortcut taken, once the outcome is `recorded`.
    const std::optional<Shortcut>& recorded() const { return recorded_; }
    // The shift, control, option and command keys held now, to show while recording.
    ModifierFlags heldModifiers() const { return held_; }

private:
    bool accepts(ModifierFlags flags) const;
    void handleModifiers(ModifierFlags flags);
    void handleKeyDown(const Event& event);

    ShortcutRecordingOptions options_;
    Outcome outcome_ = Outcome::recording;
    std::optional<Shortcut> recorded_;
    ModifierFlags held_ = 0;
    // Every modifier held since none was, and whether a key was typed meanwhile.
    ModifierFlags chord_ = 0;
    bool typedKey_ = false;
};

}  // namespace platform
