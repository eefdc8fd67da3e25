#pragma once

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/Event.h"
#include "platform/desktop/x11/X11KeyTable.h"

namespace platform {

// The keyboard's state as XKB reports it: the modifiers (X core modifier bits) held,
// latched and locked, and the layout group.
struct KeyboardState {
    std::uint32_t baseModifiers = 0;
    std::uint32_t latchedModifiers = 0;
    std::uint32_t lockedModifiers = 0;
    std::int32_t baseGroup = 0;
    std::int32_t latchedGroup = 0;
    std::int32_t lockedGroup = 0;

    // The state the state field of an X core key event describes: its modifier bits (Lock
    // as locked, the others as held) and its group (bits 13 and 14).
    static KeyboardState fromCoreState(std::uint32_t state);
    // The flags of the held and latched modifiers, without caps lock.
    ModifierFlags heldFlags() const;
    bool capsLocked() const;
};

// One keyboard description (an XKB keymap): what each X key code stands for in the
// platform's numbering, and the characters it types in a given state.
class X11Keymap {
public:
    struct Key {
        KeyCode keyCode = 0;
        // Set for a key that changes the modifier flags rather than typing.
        std::optional<x11keys::ModifierKey> modifier;
    };

    // Takes over one reference to the keymap.
    explicit X11Keymap(xkb_keymap* keymap);
    ~X11Keymap();
    X11Keymap(const X11Keymap&) = delete;
    X11Keymap& operator=(const X11Keymap&) = delete;

    // A keymap compiled from the system's XKB data with the evdev rules and the pc105
    // model; nothing when the names make no keymap.
    static std::unique_ptr<X11Keymap> fromNames(const std::string& layout,
                                                const std::string& variant = {},
                                                const std::string& options = {});

    // Modifier keys are named by what the layout makes them do, other keys by their place.
    // Key codes outside the keymap get the code of an unmapped key.
    Key key(std::uint32_t xKeyCode) const;

    // What the key types in the state, or nothing when it types nothing. Keys that type no
    // text (arrows, function keys, ...) give the platform's characters for them; Control
    // turns letters into control characters.
    std::optional<std::string> characters(std::uint32_t xKeyCode, const KeyboardState& state) const;
    // What the key types in the state's layout group with no modifier but Shift.
    std::optional<std::string> charactersIgnoringModifiers(std::uint32_t xKeyCode,
                                                           const KeyboardState& state) const;

    // The label of the key at that place (a key code of key()) in the state's layout group,
    // as KeyboardLayout::keyLabel describes it.
    std::optional<std::string> keyLabel(KeyCode keyCode, const KeyboardState& state) const;

    // Whether the modifier key (one whose key() has a modifier), going down in the state,
    // sets the modifier of its flag; not where the state puts it at a level that does
    // something else, as a layout toggle's second level switches the layout group.
    bool setsModifier(std::uint32_t xKeyCode, const KeyboardState& state) const;

    // The key-down or key-up event of a key that is not a modifier key.
    Event keyEvent(std::uint32_t xKeyCode, bool down, const KeyboardState& state,
                   ModifierFlags flags) const;

    xkb_keymap* xkb() const { return keymap_; }

private:
    std::optional<std::string> typed(std::uint32_t xKeyCode) const;

    xkb_keymap* keymap_;
    // A state of our own for reading characters; set anew for every read.
    xkb_state* scratch_;
    std::array<Key, 256> keys_;
};

}  // namespace platform
