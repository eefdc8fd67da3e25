#include "platform/shortcut/ShortcutRecording.h"

namespace platform {

ShortcutRecording::Outcome ShortcutRecording::handle(const Event& event) {
    if (outcome_ != Outcome::recording) return outcome_;
    switch (event.type) {
        case EventType::flagsChanged:
            handleModifiers(event.modifierFlags & Shortcut::modifierMask);
            break;
        case EventType::keyDown:
            handleKeyDown(event);
            break;
        default:
            break;
    }
    return outcome_;
}

bool ShortcutRecording::accepts(ModifierFlags flags) const {
    if ((flags & ~options_.allowedModifierFlags) != 0) return false;
    if ((flags & options_.requiredModifierFlags) != options_.requiredModifierFlags) return false;
    return flags != 0 || options_.allowsEmptyModifierFlags;
}

void ShortcutRecording::handleModifiers(ModifierFlags flags) {
    const bool released = (held_ & ~flags) != 0;
    if (released && !typedKey_ && options_.allowsModifierFlagsOnlyShortcut && chord_ != 0 &&
        accepts(chord_)) {
        recorded_ = Shortcut(KeyCodes::none, chord_);
        outcome_ = Outcome::recorded;
        held_ = flags;
        return;
    }
    held_ = flags;
    chord_ |= flags;
    if (held_ == 0) {
        chord_ = 0;
        typedKey_ = false;
    }
}

void ShortcutRecording::handleKeyDown(const Event& event) {
    const ModifierFlags flags = event.modifierFlags & Shortcut::modifierMask;
    typedKey_ = true;
    if (flags == 0 && event.keyCode == KeyCodes::escape && options_.allowsEscapeToCancelRecording) {
        outcome_ = Outcome::cancelled;
        return;
    }
    if (flags == 0 && event.keyCode == KeyCodes::deleteKey &&
        options_.allowsDeleteToClearShortcutAndEndRecording) {
        outcome_ = Outcome::cleared;
        return;
    }
    if (event.keyCode == KeyCodes::none || !accepts(flags)) return;
    recorded_ = Shortcut::fromEvent(event);
    outcome_ = Outcome::recorded;
}

}  // namespace platform
