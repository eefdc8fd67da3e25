#pragma once

#include <optional>
#include <string>

#include "platform/desktop/KeyboardLayout.h"
#include "platform/shortcut/Shortcut.h"

namespace platform {

// The display text of a shortcut: the modifier symbols in the order ⌃ ⌥ ⇧ ⌘, then the key.
// Keys that type nothing visible get their symbol (⎋ ↩ ⇥ ⌫ ← → ↓ ↑, "Space"); letters show
// in capitals. A modifier-only shortcut shows its symbols alone: "⌃⌥⇧".
class ShortcutFormatter {
public:
    enum class LayoutDirection { leftToRight = 0, rightToLeft = 1 };

    // Name keys as the keyboard labels them (keyboardLayout) rather than by the characters
    // recorded with the shortcut.
    bool usesASCIICapableKeyboardInputSource = false;
    // Name a key by its key code alone, ignoring the recorded characters.
    bool isKeyCodeLiteral = false;
    // Labels keys by their key codes in the layout in use, where the characters recorded do not
    // name them; without it, or where it has no label, keys are labelled as on a US keyboard.
    const KeyboardLayout* keyboardLayout = nullptr;
    // Right to left puts the key before the modifiers.
    LayoutDirection layoutDirection = LayoutDirection::leftToRight;

    // Nothing for no shortcut, and for a key it cannot name.
    std::optional<std::string> string(const std::optional<Shortcut>& shortcut) const;
};

}  // namespace platform
