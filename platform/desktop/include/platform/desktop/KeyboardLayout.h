#pragma once

#include <optional>
#include <string>

#include "platform/desktop/Event.h"

namespace platform {

// The keyboard layout in use, for naming keys to the user as the keyboard labels them.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The label of the key at that place (key codes name places, see Event.h): what the key
    // types with no modifier in the layout in use, a dead key its accent. Where that layout
    // types no ASCII character there but another layout of the keyboard does, what that one
    // types: a keyboard with a Latin and a Cyrillic layout names shortcuts by the Latin one.
    // Nothing for a key that types nothing visible, or that the keyboard does not have.
    virtual std::optional<std::string> keyLabel(KeyCode keyCode) const = 0;
};

}  // namespace platform
