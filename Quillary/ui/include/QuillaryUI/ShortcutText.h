#pragma once

#include <QString>
#include <optional>

#include "platform/shortcut/Shortcut.h"

namespace quillary::ui {

// A shortcut in the desktop's own notation, as the toolkit writes key sequences for this
// desktop ("Ctrl+Alt+K"; Command is the Meta key). A modifier-only shortcut names its modifiers
// alone ("Ctrl+Alt+Shift"). A key that types a character is named by the character recorded
// with the shortcut, or by the key's place on a US keyboard when `byKeyCode` (or when nothing
// was recorded). Empty for no shortcut and for a key it cannot name. The stored form is not
// touched: this is display text only.
QString shortcutText(const std::optional<platform::Shortcut>& shortcut, bool byKeyCode = false);

}  // namespace quillary::ui
