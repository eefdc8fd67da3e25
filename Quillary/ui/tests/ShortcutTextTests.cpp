/*
 * Checks that shortcutText renders an optional shortcut as Qt-style "Ctrl+Alt+K" text. It gives an
 * empty string for no shortcut, no modifiers, or an unnamed key.
 */
#include <gtest/gtest.h>

#include "QuillaryUI/ShortcutText.h"

namespace quillary::ui {
namespace {

using platform::Shortcut;
namespace flag = platform::ModifierFlag;
namespace key = platform::KeyCodes;

// Shortcuts in the desktop's notation, not in another platform's glyphs.
TEST(ShortcutTextTest, ShortcutsReadInTheDesktopsNotation) {
    // These key codes are named only for the cases below.
    constexpr platform::KeyCode k = 40;
    constexpr platform::KeyCode comma = 43;
    struct Case {
        std::optional<Shortcut> shortcut;
        bool byKeyCode;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, false, ""},
        {Shortcut(key::none, flag::control | flag::option | flag::shift), false, "Ctrl+Alt+Shift"},
        {Shortcut(key::none, flag::command), false, "Meta"},
        {Shortcut(key::none, 0), false, ""},
        {Shortcut(k, flag::control | flag::option, "\v", "k"), false, "Ctrl+Alt+K"},
        {Shortcut(k, flag::command | flag::control, "k", "k"), false, "Meta+Ctrl+K"},
        {Shortcut(comma, flag::control, ",", ","), false, "Ctrl+,"},
        {Shortcut(key::escape, flag::shift), false, "Shift+Esc"},
        {Shortcut(key::deleteKey, flag::option), false, "Alt+Backspace"},
        {Shortcut(key::space, flag::control), false, "Ctrl+Space"},
        {Shortcut(key::returnKey, 0), false, "Return"},
        {Shortcut(key::upArrow, flag::shift), false, "Shift+Up"},
        // Under another keyboard layout: the character typed, or the key's US label.
        {Shortcut(k, flag::command, "\u043B", "\u043B"), false, "Meta+\u041B"},
        {Shortcut(k, flag::command, "\u043B", "\u043B"), true, "Meta+K"},
        // A key it cannot name.
        {Shortcut(200, flag::command), false, ""},
    };
    for (const Case& c : cases) {
        // Each failure message is the expected text, which identifies the case.
        EXPECT_EQ(shortcutText(c.shortcut, c.byKeyCode), QString::fromUtf8(c.text)) << c.text;
    }
}

}  // namespace
}  // namespace quillary::ui
