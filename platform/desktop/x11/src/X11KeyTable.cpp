/*
 * Translates X keyboard data into the platform's terms through constexpr tables: XKB key names to
 * the key code at the same ANSI position, modifier keysyms to a key code and flag, keysyms that
 * type no text to private-use characters, and core X modifier masks to modifier flags. Each lookup
 * scans its table in order and returns nothing when no entry matches, so no table needs sorting.
 * The keymap code uses these lookups to build its per-key table and to fill key events.
 */
#include "platform/desktop/x11/X11KeyTable.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <utility>

#include "platform/values/Utf8.h"

namespace platform::x11keys {
namespace {

// Places on the keyboard by their XKB names (as the evdev and xfree86 keycode sets name
// them), with the key code of the key at the same place of an ANSI keyboard. Where a name
// has an alias, both are listed.
constexpr auto keysByName = std::to_array<std::pair<std::string_view, KeyCode>>({
    {"AC01", 0},   {"AC02", 1},   {"AC03", 2},   {"AC04", 3},   {"AC06", 4},   {"AC05", 5},
    {"AB01", 6},   {"AB02", 7},   {"AB03", 8},   {"AB04", 9},   {"LSGT", 10},  {"AB05", 11},
    {"AD01", 12},  {"AD02", 13},  {"AD03", 14},  {"AD04", 15},  {"AD06", 16},  {"AD05", 17},
    {"AE01", 18},  {"AE02", 19},  {"AE03", 20},  {"AE04", 21},  {"AE06", 22},  {"AE05", 23},
    {"AE12", 24},  {"AE09", 25},  {"AE07", 26},  {"AE11", 27},  {"AE08", 28},  {"AE10", 29},
    {"AD12", 30},  {"AD09", 31},  {"AD07", 32},  {"AD11", 33},  {"AD08", 34},  {"AD10", 35},
    {"RTRN", 36},  {"AC09", 37},  {"AC07", 38},  {"AC11", 39},  {"AC08", 40},  {"AC10", 41},
    {"BKSL", 42},  {"AC12", 42},  {"AB08", 43},  {"AB10", 44},  {"AB06", 45},  {"AB07", 46},
    {"AB09", 47},  {"TAB", 48},   {"SPCE", 49},  {"TLDE", 50},  {"BKSP", 51},  {"ESC", 53},
    {"RWIN", 54},  {"RMTA", 54},  {"LWIN", 55},  {"LMTA", 55},  {"LFSH", 56},  {"CAPS", 57},
    {"LALT", 58},  {"LCTL", 59},  {"RTSH", 60},  {"RALT", 61},  {"RCTL", 62},  {"FK17", 64},
    {"KPDL", 65},  {"KPMU", 67},  {"KPAD", 69},  {"NMLK", 71},  {"VOL+", 72},  {"VOL-", 73},
    {"MUTE", 74},  {"KPDV", 75},  {"KPEN", 76},  {"KPSU", 78},  {"FK18", 79},  {"FK19", 80},
    {"KPEQ", 81},  {"KP0", 82},   {"KP1", 83},   {"KP2", 84},   {"KP3", 85},   {"KP4", 86},
    {"KP5", 87},   {"KP6", 88},   {"KP7", 89},   {"FK20", 90},  {"KP8", 91},   {"KP9", 92},
    {"AE13", 93},  {"AB11", 94},  {"FK05", 96},  {"FK06", 97},  {"FK07", 98},  {"FK03", 99},
    {"FK08", 100}, {"FK09", 101}, {"MUHE", 102}, {"FK11", 103}, {"HENK", 104}, {"FK13", 105},
    {"FK16", 106}, {"FK14", 107}, {"FK10", 109}, {"COMP", 110}, {"MENU", 110}, {"FK12", 111},
    {"FK15", 113}, {"INS", 114},  {"HOME", 115}, {"PGUP", 116}, {"DELE", 117}, {"FK04", 118},
    {"END", 119},  {"FK02", 120}, {"PGDN", 121}, {"FK01", 122}, {"LEFT", 123}, {"RGHT", 124},
    {"DOWN", 125}, {"UP", 126},   {"HELP", 114},
});

// Keysyms of modifier keys, with the key code and flag each stands for. Left and right keys share
// a flag but keep separate codes. Alt, Meta and ISO_Level3_Shift all count as option, and Super
// and Hyper as command, so a layout may bind any of them and still give a known modifier.
constexpr auto modifierKeys = std::to_array<std::pair<std::uint32_t, ModifierKey>>({
    {XKB_KEY_Shift_L, {KeyCodes::shift, ModifierFlag::shift}},
    {XKB_KEY_Shift_R, {KeyCodes::rightShift, ModifierFlag::shift}},
    {XKB_KEY_Control_L, {KeyCodes::control, ModifierFlag::control}},
    {XKB_KEY_Control_R, {KeyCodes::rightControl, ModifierFlag::control}},
    {XKB_KEY_Alt_L, {KeyCodes::option, ModifierFlag::option}},
    {XKB_KEY_Meta_L, {KeyCodes::option, ModifierFlag::option}},
    {XKB_KEY_Alt_R, {KeyCodes::rightOption, ModifierFlag::option}},
    {XKB_KEY_Meta_R, {KeyCodes::rightOption, ModifierFlag::option}},
    {XKB_KEY_ISO_Level3_Shift, {KeyCodes::rightOption, ModifierFlag::option}},
    {XKB_KEY_Super_L, {KeyCodes::command, ModifierFlag::command}},
    {XKB_KEY_Hyper_L, {KeyCodes::command, ModifierFlag::command}},
    {XKB_KEY_Super_R, {KeyCodes::rightCommand, ModifierFlag::command}},
    {XKB_KEY_Hyper_R, {KeyCodes::rightCommand, ModifierFlag::command}},
    {XKB_KEY_Caps_Lock, {KeyCodes::capsLock, ModifierFlag::capsLock}},
});

// Keys that type no text and the private-use character the platform gives each.
constexpr auto specialKeys = std::to_array<std::pair<std::uint32_t, char32_t>>({
    {XKB_KEY_Up, 0xF700},
    {XKB_KEY_KP_Up, 0xF700},
    {XKB_KEY_Down, 0xF701},
    {XKB_KEY_KP_Down, 0xF701},
    {XKB_KEY_Left, 0xF702},
    {XKB_KEY_KP_Left, 0xF702},
    {XKB_KEY_Right, 0xF703},
    {XKB_KEY_KP_Right, 0xF703},
    {XKB_KEY_Insert, 0xF727},
    {XKB_KEY_KP_Insert, 0xF727},
    {XKB_KEY_Delete, 0xF728},
    {XKB_KEY_KP_Delete, 0xF728},
    {XKB_KEY_Home, 0xF729},
    {XKB_KEY_KP_Home, 0xF729},
    {XKB_KEY_Begin, 0xF72A},
    {XKB_KEY_KP_Begin, 0xF72A},
    {XKB_KEY_End, 0xF72B},
    {XKB_KEY_KP_End, 0xF72B},
    {XKB_KEY_Prior, 0xF72C},
    {XKB_KEY_KP_Prior, 0xF72C},
    {XKB_KEY_Next, 0xF72D},
    {XKB_KEY_KP_Next, 0xF72D},
    {XKB_KEY_Print, 0xF72E},
    {XKB_KEY_Scroll_Lock, 0xF72F},
    {XKB_KEY_Pause, 0xF730},
    {XKB_KEY_Sys_Req, 0xF731},
    {XKB_KEY_Break, 0xF732},
    {XKB_KEY_Menu, 0xF735},
    {XKB_KEY_Select, 0xF741},
    {XKB_KEY_Execute, 0xF742},
    {XKB_KEY_Undo, 0xF743},
    {XKB_KEY_Redo, 0xF744},
    {XKB_KEY_Find, 0xF745},
    {XKB_KEY_Help, 0xF746},
    {XKB_KEY_Mode_switch, 0xF747},
    // Backspace deletes backwards, which the platform types as DEL.
    {XKB_KEY_BackSpace, 0x7F},
});

}  // namespace

// Matches the exact name only. A name not in the table, including one that differs only in case,
// yields nothing, and the caller keeps its own fallback code.
std::optional<KeyCode> keyCodeForKeyName(std::string_view name) {
    for (const auto& [keyName, code] : keysByName) {
        if (keyName == name) return code;
    }
    return std::nullopt;
}

// Matches the exact keysym only. Any keysym not in the table, such as a letter, yields nothing,
// which is how the keymap tells ordinary keys from modifiers.
std::optional<ModifierKey> modifierKeyForKeysym(std::uint32_t keysym) {
    for (const auto& [sym, key] : modifierKeys) {
        if (sym == keysym) return key;
    }
    return std::nullopt;
}

// Gives the UTF-8 of the private-use character for a key that types no text. Otherwise it gives
// nothing, so the caller falls back to the keymap's own text.
std::optional<std::string> specialKeyCharacters(std::uint32_t keysym) {
    // Function keys get consecutive characters counted from F1 instead of table entries, which
    // relies on F1 to F35 being contiguous keysyms. F1 gives 0xF704 and F3 gives 0xF706.
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) {
        return platform::utf8Encoded(0xF704 + (keysym - XKB_KEY_F1));
    }
    for (const auto& [sym, character] : specialKeys) {
        if (sym == keysym) return platform::utf8Encoded(character);
    }
    return std::nullopt;
}

// Core mask bits map one to one, except that mod1 and mod5 both set option. Mod2, mod3 and any
// bits above the eight modifiers set no flag. For example, shift plus mod4 gives the shift and
// command flags.
ModifierFlags flagsOfCoreMask(std::uint32_t mask) {
    ModifierFlags flags = 0;
    if (mask & CoreMask::shift) flags |= ModifierFlag::shift;
    if (mask & CoreMask::lock) flags |= ModifierFlag::capsLock;
    if (mask & CoreMask::control) flags |= ModifierFlag::control;
    if (mask & (CoreMask::mod1 | CoreMask::mod5)) flags |= ModifierFlag::option;
    if (mask & CoreMask::mod4) flags |= ModifierFlag::command;
    return flags;
}

}  // namespace platform::x11keys
