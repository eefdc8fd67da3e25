#include "platform/shortcut/Shortcut.h"

#include <array>
#include <utility>

#include "KeyTable.h"

namespace platform {
namespace {

// The modifier flag that a modifier key's change concerns; none for other keys.
ModifierFlags flagOfModifierKey(KeyCode keyCode) {
    switch (keyCode) {
        case KeyCodes::rightCommand:
        case KeyCodes::command:
            return ModifierFlag::command;
        case KeyCodes::shift:
        case KeyCodes::rightShift:
            return ModifierFlag::shift;
        case KeyCodes::option:
        case KeyCodes::rightOption:
            return ModifierFlag::option;
        case KeyCodes::control:
        case KeyCodes::rightControl:
            return ModifierFlag::control;
        default:
            return 0;
    }
}

constexpr std::array<std::pair<std::string_view, ModifierFlags>, 4> modifierSymbols{{
    {"\u2303", ModifierFlag::control},  // ⌃
    {"\u2325", ModifierFlag::option},   // ⌥
    {"\u21E7", ModifierFlag::shift},    // ⇧
    {"\u2318", ModifierFlag::command},  // ⌘
}};

// What the keys named by a symbol type.
std::string charactersOfSymbolKey(KeyCode keyCode) {
    switch (keyCode) {
        case KeyCodes::returnKey:
            return "\r";
        case KeyCodes::tab:
            return "\t";
        case KeyCodes::deleteKey:
            return "\x7f";
        default:
            return "\x1b";
    }
}

}  // namespace

Shortcut::Shortcut(KeyCode keyCode, ModifierFlags modifierFlags,
                   std::optional<std::string> characters,
                   std::optional<std::string> charactersIgnoringModifiers)
    : keyCode_(keyCode),
      modifierFlags_(modifierFlags & modifierMask),
      characters_(std::move(characters)),
      charactersIgnoringModifiers_(std::move(charactersIgnoringModifiers)) {}

std::optional<Shortcut> Shortcut::fromEvent(const Event& event) {
    switch (event.type) {
        case EventType::keyDown:
            return Shortcut(event.keyCode, event.modifierFlags, event.characters,
                            event.charactersIgnoringModifiers);
        case EventType::flagsChanged:
            return Shortcut(KeyCodes::none, event.modifierFlags | flagOfModifierKey(event.keyCode));
        default:
            return std::nullopt;
    }
}

std::optional<Shortcut> Shortcut::fromKeyEquivalent(std::string_view text) {
    ModifierFlags flags = 0;
    for (bool found = true; found;) {
        found = false;
        for (const auto& [symbol, flag] : modifierSymbols) {
            if (text.starts_with(symbol)) {
                if (flags & flag) return std::nullopt;
                flags |= flag;
                text.remove_prefix(symbol.size());
                found = true;
            }
        }
    }
    if (text.empty()) {
        if (flags == 0) return std::nullopt;
        return Shortcut(KeyCodes::none, flags);
    }
    if (auto keyCode = keytable::keyCodeForSymbol(text)) {
        auto characters = charactersOfSymbolKey(*keyCode);
        return Shortcut(*keyCode, flags, characters, characters);
    }
    std::string key(text);
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        key[0] = static_cast<char>(key[0] - 'A' + 'a');
        flags |= ModifierFlag::shift;
    }
    auto keyCode = keytable::keyCodeForCharacter(key);
    if (!keyCode) return std::nullopt;
    return Shortcut(*keyCode, flags, key, key);
}

}  // namespace platform
