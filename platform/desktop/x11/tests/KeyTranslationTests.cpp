// Key codes, modifier keys and characters from real XKB keymaps compiled from the system's
// keyboard data, and the events made of them.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/x11/KeyEventTranslator.h"
#include "platform/desktop/x11/X11KeyTable.h"
#include "platform/desktop/x11/X11Keymap.h"

namespace {

using platform::EventType;
using platform::KeyboardState;
using platform::KeyCode;
using platform::ModifierFlags;
using platform::X11Keymap;
using platform::x11keys::ModifierKey;
namespace Flag = platform::ModifierFlag;
namespace Core = platform::x11keys::CoreMask;
constexpr std::uint32_t secondGroup = 1u << 13;
// The server time of keys whose events do not depend on it.
constexpr std::uint32_t sometime = 1000;

std::shared_ptr<X11Keymap> keymap(const std::string& layout, const std::string& options = {}) {
    std::shared_ptr<X11Keymap> made = X11Keymap::fromNames(layout, {}, options);
    if (!made) throw std::runtime_error("no keymap for " + layout);
    return made;
}

std::uint32_t keyNamed(const X11Keymap& keymap, const char* name) {
    xkb_keycode_t code = xkb_keymap_key_by_name(keymap.xkb(), name);
    if (code == XKB_KEYCODE_INVALID) throw std::runtime_error(std::string("no key ") + name);
    return code;
}

TEST(X11KeyTable, NamesPlacesModifierKeysAndKeysThatTypeNoText) {
    EXPECT_EQ(platform::x11keys::keyCodeForKeyName("AC01"), 0);
    EXPECT_EQ(platform::x11keys::keyCodeForKeyName("ESC"), 53);
    EXPECT_EQ(platform::x11keys::keyCodeForKeyName("UP"), 126);
    EXPECT_EQ(platform::x11keys::keyCodeForKeyName("XXXX"), std::nullopt);
    EXPECT_GT(platform::x11keys::unmappedKeyCode(8), 0x7F);
    EXPECT_NE(platform::x11keys::unmappedKeyCode(255), platform::KeyCodes::none);

    EXPECT_EQ(platform::x11keys::modifierKeyForKeysym(XKB_KEY_Super_R),
              (ModifierKey{54, Flag::command}));
    EXPECT_EQ(platform::x11keys::modifierKeyForKeysym(XKB_KEY_Meta_L),
              (ModifierKey{58, Flag::option}));
    EXPECT_EQ(platform::x11keys::modifierKeyForKeysym(XKB_KEY_a), std::nullopt);

    EXPECT_EQ(platform::x11keys::specialKeyCharacters(XKB_KEY_F35), "\uF726");
    EXPECT_EQ(platform::x11keys::specialKeyCharacters(XKB_KEY_KP_Next), "\uF72D");
    EXPECT_EQ(platform::x11keys::specialKeyCharacters(XKB_KEY_a), std::nullopt);

    EXPECT_EQ(platform::x11keys::flagsOfCoreMask(Core::shift | Core::lock | Core::control |
                                                 Core::mod1 | Core::mod4),
              Flag::shift | Flag::capsLock | Flag::control | Flag::option | Flag::command);
    EXPECT_EQ(platform::x11keys::flagsOfCoreMask(Core::mod5), Flag::option);
    EXPECT_EQ(platform::x11keys::flagsOfCoreMask(1u << 4), 0u) << "Num Lock has no flag";
}

struct KeyCase {
    std::string layout;
    std::string options;
    const char* key;
    std::uint32_t coreState;
    KeyCode keyCode;
    std::optional<std::string> characters;
    std::optional<std::string> ignoringModifiers;
};

TEST(X11Keymap, GivesKeysTheirPlacesCodeAndTheCharactersOfTheLayoutAndState) {
    const std::vector<KeyCase> cases{
        {"us", "", "AC01", 0, 0, "a", "a"},
        {"us", "", "AC01", Core::shift, 0, "A", "A"},
        {"us", "", "AC01", Core::lock, 0, "A", "a"},
        {"us", "", "AB03", Core::control, 8, "\x03", "c"},
        {"us", "", "AB03", Core::control | Core::shift, 8, "\x03", "C"},
        {"us", "", "AE01", Core::mod1 | Core::shift, 18, "!", "!"},
        {"us", "", "ESC", 0, 53, "\x1b", "\x1b"},
        {"us", "", "RTRN", 0, 36, "\r", "\r"},
        {"us", "", "TAB", 0, 48, "\t", "\t"},
        {"us", "", "BKSP", 0, 51, "\x7f", "\x7f"},
        {"us", "", "DELE", 0, 117, "\uF728", "\uF728"},
        {"us", "", "LEFT", 0, 123, "\uF702", "\uF702"},
        {"us", "", "FK01", Core::control, 122, "\uF704", "\uF704"},
        // The place names the key, whatever the layout types there.
        {"fr", "", "AD01", 0, 12, "a", "a"},
        {"de", "", "AD06", 0, 16, "z", "z"},
        // AltGr types the third level; ignoring modifiers gives the first.
        {"de", "", "AD01", Core::mod5, 12, "@", "q"},
        {"us,ru", "", "AC01", secondGroup, 0, "\u0444", "\u0444"},
        {"us", "", "PRSC", 0, platform::x11keys::unmappedKeyCode(107), "\uF72E", "\uF72E"},
    };
    for (const KeyCase& test : cases) {
        SCOPED_TRACE(test.layout + " " + test.key + " state " + std::to_string(test.coreState));
        auto map = keymap(test.layout, test.options);
        const std::uint32_t code = keyNamed(*map, test.key);
        const KeyboardState state = KeyboardState::fromCoreState(test.coreState);
        EXPECT_EQ(map->key(code).keyCode, test.keyCode);
        EXPECT_FALSE(map->key(code).modifier);
        EXPECT_EQ(map->characters(code, state), test.characters);
        EXPECT_EQ(map->charactersIgnoringModifiers(code, state), test.ignoringModifiers);
    }
}

// Keys are labelled by what the layout in use types there, Latin before another script.
TEST(X11Keymap, LabelsKeysByTheLayoutInUse) {
    struct Case {
        std::string layout;
        std::uint32_t coreState;
        KeyCode keyCode;
        std::optional<std::string> label;
    };
    const std::vector<Case> cases{
        {"us", 0, 16, "y"},
        {"de", 0, 16, "z"},
        {"de", 0, 6, "y"},
        {"fr", 0, 12, "a"},
        {"de,fr", secondGroup, 12, "a"},
        {"de,fr", secondGroup, 0, "q"},
        {"de", 0, 27, "\u00DF"},  // no layout types ASCII there
        {"de", 0, 50, "^"},       // a dead key: its accent
        {"ru", 0, 0, "\u0444"},
        {"us,ru", secondGroup, 0, "a"},
        {"ru,us", 0, 0, "a"},
        {"us", Core::shift | Core::control, 0, "a"},  // modifiers do not count
        {"us", 0, 53, std::nullopt},                  // Escape types nothing visible
        {"us", 0, 59, std::nullopt},                  // a modifier key
        {"us", 0, 0x3FF, std::nullopt},               // no such key
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout + " key " + std::to_string(test.keyCode));
        auto map = keymap(test.layout);
        EXPECT_EQ(map->keyLabel(test.keyCode, KeyboardState::fromCoreState(test.coreState)),
                  test.label);
    }
}

TEST(X11Keymap, NamesModifierKeysByWhatTheLayoutMakesThemDo) {
    struct Case {
        std::string layout;
        std::string options;
        const char* key;
        ModifierKey modifier;
    };
    const std::vector<Case> cases{
        {"us", "", "LCTL", {59, Flag::control}},
        {"us", "", "RCTL", {62, Flag::control}},
        {"us", "", "LFSH", {56, Flag::shift}},
        {"us", "", "RTSH", {60, Flag::shift}},
        {"us", "", "LALT", {58, Flag::option}},
        {"us", "", "RALT", {61, Flag::option}},
        {"us", "", "LWIN", {55, Flag::command}},
        {"us", "", "CAPS", {57, Flag::capsLock}},
        {"de", "", "RALT", {61, Flag::option}},  // the third-level shift
        {"us", "ctrl:nocaps", "CAPS", {59, Flag::control}},
        {"us", "ctrl:swap_lalt_lctl", "LALT", {59, Flag::control}},
        // A layout toggle on two modifier keys gives each a group action at its second level.
        {"us,ru", "grp:alt_shift_toggle", "LFSH", {56, Flag::shift}},
        {"us,ru", "grp:alt_shift_toggle", "RALT", {61, Flag::option}},
        {"ru,us", "grp:ctrl_shift_toggle", "RTSH", {60, Flag::shift}},
        {"us,ru", "grp:ctrl_alt_toggle", "LCTL", {59, Flag::control}},
        {"us,ru", "grp:ctrl_alt_toggle", "LALT", {58, Flag::option}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout + " " + test.options + " " + test.key);
        auto map = keymap(test.layout, test.options);
        const X11Keymap::Key key = map->key(keyNamed(*map, test.key));
        ASSERT_TRUE(key.modifier);
        EXPECT_EQ(*key.modifier, test.modifier);
        EXPECT_EQ(key.keyCode, test.modifier.keyCode);
    }
    EXPECT_EQ(keymap("us")->key(300).keyCode, platform::x11keys::unmappedKeyCode(300));
}

// Whether a modifier key going down sets its modifier depends on the level the state puts it
// at: a layout toggle's second level switches the group instead.
TEST(X11Keymap, TellsWhetherAModifierKeyGoingDownInTheStateSetsItsModifier) {
    struct Case {
        std::string layout;
        std::string options;
        const char* key;
        std::uint32_t coreState;
        bool sets;
    };
    const std::vector<Case> cases{
        {"us", "", "LFSH", 0, true},
        {"us", "", "RALT", Core::shift | Core::control, true},
        {"de", "", "RALT", 0, true},  // the third-level shift sets Mod5
        {"us", "", "LCTL", Core::lock, true},
        {"us,ru", "grp:alt_shift_toggle", "LFSH", 0, true},
        {"us,ru", "grp:alt_shift_toggle", "LFSH", Core::mod1, false},
        {"us,ru", "grp:alt_shift_toggle", "LALT", Core::shift, false},
        {"us,ru", "grp:alt_shift_toggle", "LALT", Core::shift | secondGroup, false},
        {"us", "grp:alt_shift_toggle", "RTSH", Core::mod1, false},
        {"us,ru", "grp:ctrl_alt_toggle", "LCTL", Core::mod1, false},
        {"us,ru", "grp:ctrl_alt_toggle", "LCTL", Core::shift, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout + " " + test.options + " " + test.key + " in state " +
                     std::to_string(test.coreState));
        auto map = keymap(test.layout, test.options);
        EXPECT_EQ(map->setsModifier(keyNamed(*map, test.key),
                                    KeyboardState::fromCoreState(test.coreState)),
                  test.sets);
    }
}

TEST(KeyEventTranslator, DesktopKeysTakeTheFollowedFlagsAndTheServersState) {
    auto map = keymap("us");
    platform::KeyEventTranslator keys{map, {}};
    const std::uint32_t shift = keyNamed(*map, "LFSH"), control = keyNamed(*map, "LCTL"),
                        a = keyNamed(*map, "AC01");

    auto shiftDown = keys.desktopKey(shift, true, sometime);
    ASSERT_TRUE(shiftDown);
    EXPECT_EQ(shiftDown->type, EventType::flagsChanged);
    EXPECT_EQ(shiftDown->modifierFlags, Flag::shift);
    // The server's report of the change follows the raw key.
    keys.setState({.baseModifiers = Core::shift});
    auto typed = keys.desktopKey(a, true, sometime);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->type, EventType::keyDown);
    EXPECT_EQ(typed->keyCode, 0);
    EXPECT_EQ(typed->modifierFlags, Flag::shift);
    EXPECT_EQ(typed->characters, "A");
    EXPECT_EQ(keys.desktopKey(a, false, sometime)->type, EventType::keyUp);

    EXPECT_FALSE(keys.desktopKey(shift, true, sometime)) << "a held modifier going down again";
    auto controlDown = keys.desktopKey(control, true, sometime);
    EXPECT_EQ(controlDown->modifierFlags, Flag::shift | Flag::control);
    auto shiftUp = keys.desktopKey(shift, false, sometime);
    EXPECT_EQ(shiftUp->keyCode, 56);
    EXPECT_EQ(shiftUp->modifierFlags, Flag::control);
}

TEST(KeyEventTranslator, WindowKeysTakeFlagsAndCharactersFromTheEventsState) {
    auto map = keymap("us");
    platform::KeyEventTranslator keys{map, {.baseModifiers = Core::shift}};
    const std::uint32_t shift = keyNamed(*map, "LFSH"), caps = keyNamed(*map, "CAPS"),
                        c = keyNamed(*map, "AB03");

    // The state is the one before the event: a modifier's own change is added.
    EXPECT_EQ(keys.windowKey(shift, true, Core::control, sometime)->modifierFlags,
              Flag::control | Flag::shift);
    EXPECT_EQ(keys.windowKey(shift, false, Core::shift | Core::control, sometime)->modifierFlags,
              Flag::control);
    EXPECT_EQ(keys.windowKey(caps, true, Core::lock, sometime)->modifierFlags, 0u);
    EXPECT_FALSE(keys.windowKey(caps, false, Core::lock, sometime));

    auto typed = keys.windowKey(c, false, Core::control, sometime);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->type, EventType::keyUp);
    EXPECT_EQ(typed->keyCode, 8);
    EXPECT_EQ(typed->modifierFlags, Flag::control) << "the desktop's held shift does not count";
    EXPECT_EQ(typed->characters, "\x03");
    EXPECT_EQ(typed->charactersIgnoringModifiers, "c");
}

// The modifier keys delivered to our windows are followed by themselves; the state of each
// event tells of those that went down or up while the focus was elsewhere.
TEST(KeyEventTranslator, WindowKeysFollowTheModifierKeysAndTheStateTellsOfTheOthers) {
    auto map = keymap("us");
    platform::KeyEventTranslator keys{map, {}};
    const std::uint32_t leftShift = keyNamed(*map, "LFSH"), rightShift = keyNamed(*map, "RTSH"),
                        alt = keyNamed(*map, "LALT"), control = keyNamed(*map, "LCTL"),
                        a = keyNamed(*map, "AC01");

    // Both shift keys down: the flag stays until the second goes up.
    keys.windowKey(leftShift, true, 0, sometime);
    keys.windowKey(rightShift, true, Core::shift, sometime);
    EXPECT_EQ(keys.windowKey(leftShift, false, Core::shift, sometime)->modifierFlags, Flag::shift);
    EXPECT_EQ(keys.windowKey(rightShift, false, Core::shift, sometime)->modifierFlags, 0u);

    // Alt went down here and up in another window (the focus left with it, for a window
    // manager's Alt+Tab): the next event's state lacks it.
    EXPECT_EQ(keys.windowKey(alt, true, 0, sometime)->modifierFlags, Flag::option);
    EXPECT_EQ(keys.windowKey(a, true, 0, sometime)->modifierFlags, 0u);
    EXPECT_EQ(keys.windowKey(control, true, 0, sometime)->modifierFlags, Flag::control);

    // Shift went down while the focus was elsewhere, and goes up here.
    auto typed = keys.windowKey(a, true, Core::control | Core::shift, sometime);
    EXPECT_EQ(typed->modifierFlags, Flag::control | Flag::shift);
    EXPECT_EQ(typed->characters, "\x01");
    EXPECT_EQ(
        keys.windowKey(leftShift, false, Core::control | Core::shift, sometime)->modifierFlags,
        Flag::control);
    EXPECT_EQ(keys.windowKey(control, false, Core::control, sometime)->modifierFlags, 0u);
}

// Where Alt and Shift toggle the layout, the second of them to go down switches the group and
// never shows its flag in a state. Let go of while another client held the keyboard, which
// kept the releases from our window but not from the desktop's keys, it holds nothing in our
// window after. The desktop's keys come on a connection of their own: a release counts in our
// window from its first key at or after the release's server time.
TEST(KeyEventTranslator, WindowKeysLetGoOfAKeyNoStateShowsOnceTheDesktopSeesItGoUp) {
    auto map = keymap("us,ru", "grp:alt_shift_toggle");
    platform::KeyEventTranslator keys{map, {}};
    const std::uint32_t shift = keyNamed(*map, "LFSH"), alt = keyNamed(*map, "LALT"),
                        control = keyNamed(*map, "LCTL");
    constexpr ModifierFlags chord = Flag::control | Flag::option | Flag::shift;

    EXPECT_EQ(keys.windowKey(alt, true, 0, 10)->modifierFlags, Flag::option);
    EXPECT_EQ(keys.windowKey(shift, true, Core::mod1, 11)->modifierFlags,
              Flag::option | Flag::shift);
    keys.desktopKey(shift, false, 20);
    keys.desktopKey(alt, false, 21);
    // Keys our window had before those releases, handed over after them.
    EXPECT_EQ(keys.windowKey(control, true, Core::mod1, 19)->modifierFlags, chord);
    EXPECT_EQ(keys.windowKey(control, false, Core::mod1 | Core::control, 19)->modifierFlags,
              Flag::option | Flag::shift);

    EXPECT_EQ(keys.windowKey(control, true, 0, 30)->modifierFlags, Flag::control);
    EXPECT_EQ(keys.windowKey(alt, true, Core::control, 31)->modifierFlags,
              Flag::control | Flag::option);
}

}  // namespace
