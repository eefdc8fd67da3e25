#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/Event.h"

// How the keys of an X keyboard map onto the platform's key codes, modifier flags and the
// characters of keys that type no text.
namespace platform::x11keys {

// A key that changes the modifier flags: the key code it reports and the flag it holds
// (capsLock for Caps Lock, which locks rather than holds).
struct ModifierKey {
    KeyCode keyCode = 0;
    ModifierFlags flag = 0;
    friend bool operator==(const ModifierKey&, const ModifierKey&) = default;
};

// The key code of the key at a place on the keyboard, by the place's XKB name ("AC01" is
// the key right of Caps Lock, "ESC" is Escape). Key codes name places, not what the layout
// puts there: on an AZERTY layout the key typing "a" sits at the place of "q".
std::optional<KeyCode> keyCodeForKeyName(std::string_view name);

// The key code of a key with no counterpart in the platform's numbering. Above the
// numbering's range and distinct per key, so that such a key still works in a shortcut and
// never passes for another key or for "no key" (KeyCodes::none).
constexpr KeyCode unmappedKeyCode(std::uint32_t xKeyCode) {
    return static_cast<KeyCode>(0x100 + (xKeyCode & 0xFF));
}

// A modifier key by what the layout makes it do, from its first keysym: a key remapped to
// Control reports itself as a Control key wherever it sits. Left and right keep their own
// codes; Alt, Meta and the third-level shift (AltGr) are option, Super and Hyper command.
std::optional<ModifierKey> modifierKeyForKeysym(std::uint32_t keysym);

// The characters of a key that types no text (arrows, function keys, Home, forward Delete,
// ...), in the platform's private-use range, and Backspace's DEL; nothing for other keys.
std::optional<std::string> specialKeyCharacters(std::uint32_t keysym);

// The modifier flags of an X core modifier mask: Shift, Lock (caps lock), Control, Mod1
// (Alt: option), Mod4 (Super: command) and Mod5 (the third-level shift: option).
ModifierFlags flagsOfCoreMask(std::uint32_t mask);

// The X core modifier bits.
namespace CoreMask {
constexpr std::uint32_t shift = 1u << 0;
constexpr std::uint32_t lock = 1u << 1;
constexpr std::uint32_t control = 1u << 2;
constexpr std::uint32_t mod1 = 1u << 3;
constexpr std::uint32_t mod4 = 1u << 6;
constexpr std::uint32_t mod5 = 1u << 7;
}  // namespace CoreMask

}  // namespace platform::x11keys
