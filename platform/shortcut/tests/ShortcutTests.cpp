#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/shortcut/Shortcut.h"
#include "platform/shortcut/ShortcutFormatter.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::Shortcut;
using platform::ShortcutFormatter;
using platform::KeyCodes::none;
namespace flag = platform::ModifierFlag;

TEST(Shortcut, FromKeyDownKeepsKeyAndCharactersAndOnlyTheFourModifiers) {
    Event event{
        .type = EventType::keyDown,
        .keyCode = 40,
        .modifierFlags = flag::command | flag::capsLock | flag::function | flag::numericPad | 0x108,
        .characters = "k",
        .charactersIgnoringModifiers = "k"};
    EXPECT_EQ(Shortcut::fromEvent(event), Shortcut(40, flag::command, "k", "k"));
    EXPECT_EQ(Shortcut::fromEvent(event)->modifierFlags(), flag::command);
}

TEST(Shortcut, FromModifierChangeAddsTheChangedKeysFlag) {
    struct Case {
        platform::KeyCode keyCode;
        platform::ModifierFlags heldAfter;
        platform::ModifierFlags expected;
    };
    const std::vector<Case> cases{
        {54, 0, flag::command},
        {55, 0, flag::command},
        {56, 0, flag::shift},
        {60, flag::control, flag::shift | flag::control},
        {58, 0, flag::option},
        {61, 0, flag::option},
        {59, flag::option, flag::control | flag::option},
        {62, 0, flag::control},
        {57, flag::shift | flag::capsLock, flag::shift},  // caps lock adds nothing
        {63, flag::function, 0},
    };
    for (const auto& c : cases) {
        auto shortcut = Shortcut::fromEvent(Event{
            .type = EventType::flagsChanged, .keyCode = c.keyCode, .modifierFlags = c.heldAfter});
        ASSERT_TRUE(shortcut) << c.keyCode;
        EXPECT_EQ(*shortcut, Shortcut(none, c.expected)) << c.keyCode;
        EXPECT_FALSE(shortcut->characters());
    }
    EXPECT_FALSE(Shortcut::fromEvent(Event{.type = EventType::keyUp, .keyCode = 53}));
    EXPECT_FALSE(Shortcut::fromEvent(Event{.type = EventType::mouseMoved}));
}

TEST(Shortcut, FromKeyEquivalentText) {
    struct Case {
        std::string text;
        std::optional<Shortcut> expected;
    };
    const std::vector<Case> cases{
        {"\u2303\u2325\u21E7", Shortcut(0xFFFF, 0xE0000)},
        {"\u21E7\u2303", Shortcut(none, flag::shift | flag::control)},
        {"\u2318q", Shortcut(12, flag::command, "q", "q")},
        {"\u2318Q", Shortcut(12, flag::command | flag::shift, "q", "q")},
        {"\u2325\u238B", Shortcut(53, flag::option, "\x1b", "\x1b")},
        {"\u2318,", Shortcut(43, flag::command, ",", ",")},
        {"k", Shortcut(40, 0, "k", "k")},
        {"", std::nullopt},
        {"\u21E7\u21E7", std::nullopt},
        {"\u2318ab", std::nullopt},
        {"\u2318\u00E9", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shortcut::fromKeyEquivalent(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(Shortcut::fromKeyEquivalent("\u2303\u2325\u21E7")->modifierFlags(), 917504u);
}

TEST(ShortcutFormatter, ShowsModifiersInFixedOrderThenTheKey) {
    ShortcutFormatter formatter;
    EXPECT_EQ(formatter.string(std::nullopt), std::nullopt);
    EXPECT_EQ(formatter.string(Shortcut(none, 0xE0000)), "\u2303\u2325\u21E7");
    EXPECT_EQ(formatter.string(Shortcut(
                  12, flag::command | flag::shift | flag::option | flag::control, "q", "q")),
              "\u2303\u2325\u21E7\u2318Q");
    EXPECT_EQ(formatter.string(Shortcut(53, flag::option)), "\u2325\u238B");
    EXPECT_EQ(formatter.string(Shortcut(200, flag::command)), std::nullopt);

    // Recorded characters name the key unless the key code is to be taken literally.
    Shortcut underOtherLayout(40, flag::command, "\u043B", "\u043B");
    EXPECT_EQ(formatter.string(underOtherLayout), "\u2318\u043B");
    formatter.isKeyCodeLiteral = true;
    EXPECT_EQ(formatter.string(underOtherLayout), "\u2318K");
    formatter.layoutDirection = ShortcutFormatter::LayoutDirection::rightToLeft;
    EXPECT_EQ(formatter.string(underOtherLayout), "K\u2318");
}

// Taken by its key code, a key is named by the layout in use where it names it.
TEST(ShortcutFormatter, NamesKeysByTheLayoutInUse) {
    struct German final : platform::KeyboardLayout {
        std::optional<std::string> keyLabel(platform::KeyCode keyCode) const override {
            if (keyCode == 16) return "z";
            if (keyCode == 27) return "\u00DF";
            return std::nullopt;
        }
    } german;
    ShortcutFormatter formatter;
    formatter.isKeyCodeLiteral = true;
    formatter.keyboardLayout = &german;
    const Shortcut z(16, flag::control | flag::option, "\x1a", "z");
    EXPECT_EQ(formatter.string(z), "\u2303\u2325Z");
    EXPECT_EQ(formatter.string(Shortcut(27, flag::control)), "\u2303\u00DF");
    // What the layout does not name is named as on a US keyboard.
    EXPECT_EQ(formatter.string(Shortcut(40, flag::command)), "\u2318K");
    formatter.isKeyCodeLiteral = false;
    formatter.usesASCIICapableKeyboardInputSource = true;
    EXPECT_EQ(formatter.string(z), "\u2303\u2325Z");
}

}  // namespace
