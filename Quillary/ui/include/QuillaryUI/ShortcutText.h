#pragma once

#include <QString>
#include <optional>

#include "platform/desktop/KeyboardLayout.h"
#include "platform/shortcut/Shortcut.h"

namespace quillary::ui {

// A shortcut in the desktop's own notation, as the toolkit writes key sequences for this
// desktop ("Ctrl+Alt+K"; Command is the Meta key). A modifier-only shortcut names its modifiers
// alone ("Ctrl+Alt+Shift"). A key that types a character is named by the character recorded
// with the shortcut, or, when `byKeyCode` (or when nothing was recorded), by its label in the
// keyboard layout in use (`layout`): on a German keyboard the key that types "z" is "Z"
// wherever it sits. Without a layout, or where the layout has no label for it, the key is
// named by its place on a US keyboard. Empty for no shortcut and for a key it cannot name.
// The stored form is not touched: this is display text only.
QString shortcutText(const std::optional<platform::Shortcut>& shortcut, bool byKeyCode = false,
                     const platform::KeyboardLayout* layout = nullptr);

}  // namespace quillary::ui
