#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/Event.h"

namespace platform {

// A keyboard shortcut: a key with modifiers, or modifiers alone (key code KeyCodes::none and no
// characters), such as the chord Control-Option-Shift. Only the shift, control, option and
// command flags take part; other bits given to it are dropped.
class Shortcut {
public:
    static constexpr ModifierFlags modifierMask =
        ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command;

    Shortcut(KeyCode keyCode, ModifierFlags modifierFlags,
             std::optional<std::string> characters = std::nullopt,
             std::optional<std::string> charactersIgnoringModifiers = std::nullopt);

    // The shortcut an input event makes, or nothing for an event that makes none:
    // - key down: the event's key, flags and characters;
    // - modifier change: modifiers alone, the flags held after the change plus the flag of the
    //   modifier key that changed, so that releasing one key of a chord still shows the whole
    //   chord;
    // - any other event: nothing.
    static std::optional<Shortcut> fromEvent(const Event& event);

    // The shortcut a key-equivalent text describes: the modifier symbols ⌃ ⌥ ⇧ ⌘, each at most
    // once and in any order, followed by at most one key character (a US keyboard's letters,
    // digits and punctuation, a space, or one of ⎋ ↩ ⇥ ⌫; a capital letter adds shift).
    // "⌃⌥⇧" is the chord Control-Option-Shift. Nothing for any other text, and for a text
    // without modifiers and key.
    static std::optional<Shortcut> fromKeyEquivalent(std::string_view text);

    KeyCode keyCode() const { return keyCode_; }
    ModifierFlags modifierFlags() const { return modifierFlags_; }
    const std::optional<std::string>& characters() const { return characters_; }
    const std::optional<std::string>& charactersIgnoringModifiers() const {
        return charactersIgnoringModifiers_;
    }

    friend bool operator==(const Shortcut&, const Shortcut&) = default;

private:
    KeyCode keyCode_;
    ModifierFlags modifierFlags_;
    std::optional<std::string> characters_;
    std::optional<std::string> charactersIgnoringModifiers_;
};

}  // namespace platform
