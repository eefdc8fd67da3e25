#include "KeyTable.h"

#include <array>
#include <utility>

namespace platform::keytable {
namespace {

// The keys of a US (ANSI) keyboard that type a character, by virtual key code.
constexpr std::array<std::pair<KeyCode, std::string_view>, 47> characterKeys{{
    {0, "a"},   {1, "s"},  {2, "d"},  {3, "f"},  {4, "h"},  {5, "g"},  {6, "z"},  {7, "x"},
    {8, "c"},   {9, "v"},  {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"}, {16, "y"},
    {17, "t"},  {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {24, "="},
    {25, "9"},  {26, "7"}, {27, "-"}, {28, "8"}, {29, "0"}, {30, "]"}, {31, "o"}, {32, "u"},
    {33, "["},  {34, "i"}, {35, "p"}, {37, "l"}, {38, "j"}, {39, "'"}, {40, "k"}, {41, ";"},
    {42, "\\"}, {43, ","}, {44, "/"}, {45, "n"}, {46, "m"}, {47, "."}, {50, "`"},
}};

constexpr std::array<std::pair<KeyCode, std::string_view>, 9> symbolKeys{{
    {KeyCodes::returnKey, "\u21A9"},   // ↩
    {KeyCodes::tab, "\u21E5"},         // ⇥
    {KeyCodes::space, "Space"},        //
    {KeyCodes::deleteKey, "\u232B"},   // ⌫
    {KeyCodes::escape, "\u238B"},      // ⎋
    {KeyCodes::leftArrow, "\u2190"},   // ←
    {KeyCodes::rightArrow, "\u2192"},  // →
    {KeyCodes::downArrow, "\u2193"},   // ↓
    {KeyCodes::upArrow, "\u2191"},     // ↑
}};

}  // namespace

std::optional<KeyCode> keyCodeForCharacter(std::string_view character) {
    if (character == " ") return KeyCodes::space;
    for (const auto& [code, text] : characterKeys) {
        if (text == character) return code;
    }
    return std::nullopt;
}

std::optional<std::string> characterForKeyCode(KeyCode keyCode) {
    for (const auto& [code, text] : characterKeys) {
        if (code == keyCode) return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> symbolForKeyCode(KeyCode keyCode) {
    for (const auto& [code, text] : symbolKeys) {
        if (code == keyCode) return std::string(text);
    }
    return std::nullopt;
}

std::optional<KeyCode> keyCodeForSymbol(std::string_view symbol) {
    for (const auto& [code, text] : symbolKeys) {
        if (text == symbol && code != KeyCodes::space && code < KeyCodes::leftArrow) return code;
    }
    return std::nullopt;
}

}  // namespace platform::keytable
