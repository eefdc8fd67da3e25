#pragma once

#include <optional>
#include <string>

#include "platform/shortcut/Shortcut.h"

namespace platform {

// The display text of a shortcut: the modifier symbols in the order ⌃ ⌥ ⇧ ⌘, then the key.
// Keys that type nothing visible get their symbol (⎋ ↩ ⇥ ⌫ ← → ↓ ↑, "Space"); letters show
// in capitals. A modifier-only shortcut shows its symbols alone: "⌃⌥⇧".
class ShortcutFormatter {
public:
    enum class LayoutDirection { leftToRight = 0, rightToLeft = 1 };

    // Name keys as a US keyboard labels them rather than by the characters recorded with the
    // shortcut.
    bool usesASCIICapableKeyboardInputSource = false;
    // Name a key by its key code alone, ignoring the recorded characters.
    bool isKeyCodeLiteral = false;
    // Right to left puts the key before the modifiers.
    LayoutDirection layoutDirection = LayoutDirection::leftToRight;

    // Nothing for no shortcut, and for a key it cannot name.
    std::optional<std::string> string(const std::optional<Shortcut>& shortcut) const;
};

}  // namespace platform
