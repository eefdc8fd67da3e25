/*
 * Wraps a compiled XKB keymap to answer what key events need: the platform key code and modifier
 * behind a server key code, the text it types with and without modifiers, whether pressing it sets
 * its modifier, and the label its key shows. The constructor builds the per-key table once. Text
 * lookups share one scratch xkb_state, which each public method loads from the caller's
 * KeyboardState before typed reads it.
 */
#include "platform/desktop/x11/X11Keymap.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <stdexcept>
#include <utility>

#include "platform/values/Utf8.h"

namespace platform {

using x11keys::CoreMask::lock;
using x11keys::CoreMask::shift;

KeyboardState KeyboardState::fromCoreState(std::uint32_t state) {
    // The low eight bits of a core state are the modifiers, and bits 13 and 14 are the group. Lock
    // goes in as locked and every other modifier as base; the remaining fields keep their
    // defaults.
    return KeyboardState{.baseModifiers = state & 0xFF & ~lock,
                         .lockedModifiers = state & lock,
                         .lockedGroup = static_cast<std::int32_t>((state >> 13) & 3)};
}

ModifierFlags KeyboardState::heldFlags() const {
    // Lock is masked out, so a locked Caps Lock never shows as held; latched modifiers do count as
    // held.
    return x11keys::flagsOfCoreMask((baseModifiers | latchedModifiers) & ~lock);
}

bool KeyboardState::capsLocked() const { return (lockedModifiers & lock) != 0; }

// Takes over the caller's keymap reference and releases it if the scratch state cannot be made,
// because the destructor does not run after a constructor throws.
X11Keymap::X11Keymap(xkb_keymap* keymap) : keymap_(keymap), scratch_(xkb_state_new(keymap)) {
    if (!scratch_) {
        xkb_keymap_unref(keymap_);
        throw std::bad_alloc();
    }
    for (std::uint32_t code = 0; code < keys_.size(); ++code) {
        Key& key = keys_[code];
        // Every slot starts with the fallback code. It stays for codes outside the keymap's range
        // and for keys whose name the table lacks.
        key.keyCode = x11keys::unmappedKeyCode(code);
        if (code < xkb_keymap_min_keycode(keymap_) || code > xkb_keymap_max_keycode(keymap_)) {
            continue;
        }
        const xkb_keysym_t* symbols = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &symbols) > 0) {
            // A modifier keysym on the first level of the first layout wins over the key's name.
            // So a layout that puts Control_L on the CAPS key yields the control code, not 57.
            if (auto modifier = x11keys::modifierKeyForKeysym(symbols[0])) {
                key = Key{modifier->keyCode, modifier};
                continue;
            }
        }
        if (const char* name = xkb_keymap_key_get_name(keymap_, code)) {
            if (auto keyCode = x11keys::keyCodeForKeyName(name)) key.keyCode = *keyCode;
        }
    }
}

X11Keymap::~X11Keymap() {
    xkb_state_unref(scratch_);
    xkb_keymap_unref(keymap_);
}

std::unique_ptr<X11Keymap> X11Keymap::fromNames(const std::string& layout,
                                                const std::string& variant,
                                                const std::string& options) {
    // Environment names are ignored, so only the names passed in choose the layout. The keymap
    // holds its own reference to the context, which is why the context can be dropped right after.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context) return nullptr;
    const xkb_rule_names names{.rules = "evdev",
                               .model = "pc105",
                               .layout = layout.c_str(),
                               .variant = variant.c_str(),
                               .options = options.c_str()};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (!keymap) return nullptr;
    return std::make_unique<X11Keymap>(keymap);
}

X11Keymap::Key X11Keymap::key(std::uint32_t xKeyCode) const {
    if (xKeyCode >= keys_.size()) return Key{x11keys::unmappedKeyCode(xKeyCode), std::nullopt};
    return keys_[xKeyCode];
}

// Reads the scratch state as the caller last loaded it. Special keys win over text, so Backspace
// gives DEL rather than the keymap's own text.
std::optional<std::string> X11Keymap::typed(std::uint32_t xKeyCode) const {
    if (auto special =
            x11keys::specialKeyCharacters(xkb_state_key_get_one_sym(scratch_, xKeyCode))) {
        return special;
    }
    char buffer[64];
    int length = xkb_state_key_get_utf8(scratch_, xKeyCode, buffer, sizeof buffer);
    // The library reports the full length even when the text does not fit, so a length of 64 or
    // more means the text was cut, and it is dropped. A length of zero means the key types
    // nothing.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::string> X11Keymap::characters(std::uint32_t xKeyCode,
                                                 const KeyboardState& state) const {
    xkb_state_update_mask(scratch_, state.baseModifiers, state.latchedModifiers,
                          state.lockedModifiers, static_cast<xkb_layout_index_t>(state.baseGroup),
                          static_cast<xkb_layout_index_t>(state.latchedGroup),
                          static_cast<xkb_layout_index_t>(state.lockedGroup));
    return typed(xKeyCode);
}

std::optional<std::string> X11Keymap::charactersIgnoringModifiers(
    std::uint32_t xKeyCode, const KeyboardState& state) const {
    xkb_state_update_mask(scratch_, state.baseModifiers, state.latchedModifiers,
                          state.lockedModifiers, static_cast<xkb_layout_index_t>(state.baseGroup),
                          static_cast<xkb_layout_index_t>(state.latchedGroup),
                          static_cast<xkb_layout_index_t>(state.lockedGroup));
    // The effective group and modifiers are read back first. The state is then reloaded with Shift
    // alone as base and that group as locked, so the layout stays while Control, Caps Lock and the
    // rest stop counting. With Control and Shift held, the A key gives "A".
    const xkb_layout_index_t group =
        xkb_state_serialize_layout(scratch_, XKB_STATE_LAYOUT_EFFECTIVE);
    const xkb_mod_mask_t held = xkb_state_serialize_mods(scratch_, XKB_STATE_MODS_EFFECTIVE);
    xkb_state_update_mask(scratch_, held & shift, 0, 0, 0, 0, group);
    return typed(xKeyCode);
}

bool X11Keymap::setsModifier(std::uint32_t xKeyCode, const KeyboardState& state) const {
    const std::optional<x11keys::ModifierKey> modifier = key(xKeyCode).modifier;
    if (!modifier) return false;
    // A state of its own, since pressing a key leaves it down there. The modifiers in effect
    // go in as locked, which chooses the key's level as well, so that the held ones come
    // from the key's own action alone.
    xkb_state* pressing = xkb_state_new(keymap_);
    if (!pressing) return false;
    xkb_state_update_mask(pressing, 0, 0,
                          state.baseModifiers | state.latchedModifiers | state.lockedModifiers,
                          static_cast<xkb_layout_index_t>(state.baseGroup),
                          static_cast<xkb_layout_index_t>(state.latchedGroup),
                          static_cast<xkb_layout_index_t>(state.lockedGroup));
    xkb_state_update_key(pressing, xKeyCode, XKB_KEY_DOWN);
    const xkb_mod_mask_t set = xkb_state_serialize_mods(pressing, XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(pressing);
    // Only the eight core bits of the depressed modifiers count, and only this key's own flag is
    // tested. A Shift key whose press sets Shift gives true; one whose action sets nothing gives
    // false.
    return (x11keys::flagsOfCoreMask(set & 0xFF) & modifier->flag) != 0;
}

Event X11Keymap::keyEvent(std::uint32_t xKeyCode, bool down, const KeyboardState& state,
                          ModifierFlags flags) const {
    return Event{.type = down ? EventType::keyDown : EventType::keyUp,
                 .keyCode = key(xKeyCode).keyCode,
                 .modifierFlags = flags,
                 .characters = characters(xKeyCode, state),
                 .charactersIgnoringModifiers = charactersIgnoringModifiers(xKeyCode, state)};
}

namespace {

// The accents that dead keys put on the next letter, as their keys show them.
constexpr std::pair<xkb_keysym_t, char32_t> deadKeyAccents[] = {
    {XKB_KEY_dead_grave, U'`'},         {XKB_KEY_dead_acute, U'\u00B4'},
    {XKB_KEY_dead_circumflex, U'^'},    {XKB_KEY_dead_tilde, U'~'},
    {XKB_KEY_dead_macron, U'\u00AF'},   {XKB_KEY_dead_breve, U'\u02D8'},
    {XKB_KEY_dead_abovedot, U'\u02D9'}, {XKB_KEY_dead_diaeresis, U'\u00A8'},
    {XKB_KEY_dead_abovering, U'\u00B0'}, {XKB_KEY_dead_doubleacute, U'\u02DD'},
    {XKB_KEY_dead_caron, U'\u02C7'},    {XKB_KEY_dead_cedilla, U'\u00B8'},
    {XKB_KEY_dead_ogonek, U'\u02DB'},
};

// What a key with that first-level keysym shows: the character it types, a dead key's accent;
// nothing when it types nothing visible.
std::optional<std::string> labelOf(xkb_keysym_t keysym) {
    for (const auto& [dead, accent] : deadKeyAccents) {
        if (dead == keysym) return utf8Encoded(accent);
    }
    const std::uint32_t character = xkb_keysym_to_utf32(keysym);
    // A keysym without a character converts to 0, so it falls under the first test along with
    // space and the C0 controls. DEL and the C1 controls give no label either.
    if (character <= 0x20 || character == 0x7F || (character >= 0x80 && character < 0xA0)) {
        return std::nullopt;
    }
    return utf8Encoded(character);
}

}  // namespace

std::optional<std::string> X11Keymap::keyLabel(KeyCode keyCode, const KeyboardState& state) const {
    std::uint32_t xKeyCode = 0;
    // Takes the lowest server code that maps to this key code and is not a modifier. Where two
    // names share a code, as BKSL and AC12 do, the first such key found gives the label.
    while (xKeyCode < keys_.size() &&
           (keys_[xKeyCode].keyCode != keyCode || keys_[xKeyCode].modifier)) {
        ++xKeyCode;
    }
    if (xKeyCode == keys_.size()) return std::nullopt;
    // Modifiers are cleared so the label comes from the key's plain first level, while the groups
    // keep the caller's layout.
    xkb_state_update_mask(scratch_, 0, 0, 0, static_cast<xkb_layout_index_t>(state.baseGroup),
                          static_cast<xkb_layout_index_t>(state.latchedGroup),
                          static_cast<xkb_layout_index_t>(state.lockedGroup));
    const xkb_layout_index_t active = xkb_state_key_get_layout(scratch_, xKeyCode);
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, xKeyCode);
    if (active == XKB_LAYOUT_INVALID || layouts == 0) return std::nullopt;
    const auto label = [&](xkb_layout_index_t layout) -> std::optional<std::string> {
        const xkb_keysym_t* symbols = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap_, xKeyCode, layout, 0, &symbols) != 1) {
            return std::nullopt;
        }
        return labelOf(symbols[0]);
    };
    const auto isAscii = [](const std::optional<std::string>& text) {
        return text && text->size() == 1 && static_cast<unsigned char>(text->front()) < 0x80;
    };
    std::optional<std::string> own = label(active);
    // A single ASCII character on the active layout is the label. Otherwise another of the key's
    // layouts that has one is used; with a Cyrillic layout active and a Latin one second, the
    // Latin letter shows. Failing that, the active layout's own label is returned, which may be
    // none.
    if (isAscii(own)) return own;
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        if (layout == active) continue;
        if (std::optional<std::string> other = label(layout); isAscii(other)) return other;
    }
    return own;
}

}  // namespace platform
