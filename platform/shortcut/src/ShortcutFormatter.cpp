#include "platform/shortcut/ShortcutFormatter.h"

#include <array>
#include <utility>

#include "KeyTable.h"

namespace platform {
namespace {

std::string upperCasedASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

std::optional<std::string> ShortcutFormatter::string(
    const std::optional<Shortcut>& shortcut) const {
    if (!shortcut) return std::nullopt;

    std::string modifiers;
    constexpr std::array<std::pair<ModifierFlags, const char*>, 4> symbols{{
        {ModifierFlag::control, "\u2303"},
        {ModifierFlag::option, "\u2325"},
        {ModifierFlag::shift, "\u21E7"},
        {ModifierFlag::command, "\u2318"},
    }};
    for (const auto& [flag, symbol] : symbols) {
        if (shortcut->modifierFlags() & flag) modifiers += symbol;
    }

    std::string key;
    if (shortcut->keyCode() != KeyCodes::none) {
        if (auto symbol = keytable::symbolForKeyCode(shortcut->keyCode())) {
            key = *symbol;
        } else {
            std::optional<std::string> typed;
            if (!isKeyCodeLiteral && !usesASCIICapableKeyboardInputSource) {
                typed = shortcut->charactersIgnoringModifiers();
            }
            if ((!typed || typed->empty()) && keyboardLayout)
                typed = keyboardLayout->keyLabel(shortcut->keyCode());
            if (!typed || typed->empty())
                typed = keytable::characterForKeyCode(shortcut->keyCode());
            if (!typed || typed->empty()) return std::nullopt;
            key = upperCasedASCII(*typed);
        }
    }
    return layoutDirection == LayoutDirection::leftToRight ? modifiers + key : key + modifiers;
}

}  // namespace platform
