#include "QuillaryUI/QtKeyTranslator.h"

#include <string>
#include <utility>

#include "platform/shortcut/Shortcut.h"

namespace quillary::ui {
namespace {

namespace flag = platform::ModifierFlag;
namespace key = platform::KeyCodes;

platform::ModifierFlags flagsOf(Qt::KeyboardModifiers modifiers) {
    platform::ModifierFlags flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= flag::shift;
    if (modifiers & Qt::ControlModifier) flags |= flag::control;
    if (modifiers & Qt::AltModifier) flags |= flag::option;
    if (modifiers & Qt::MetaModifier) flags |= flag::command;
    return flags;
}

std::optional<std::pair<platform::KeyCode, platform::ModifierFlags>> modifierKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Shift:
            return std::pair{key::shift, flag::shift};
        case Qt::Key_Control:
            return std::pair{key::control, flag::control};
        case Qt::Key_Alt:
            return std::pair{key::option, flag::option};
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return std::pair{key::command, flag::command};
        default:
            return std::nullopt;
    }
}

// The character the key types unshifted on a US keyboard.
std::optional<char> unshiftedCharacter(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<char>('a' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<char>(qtKey);
    static constexpr std::pair<int, char> table[] = {
        {Qt::Key_Minus, '-'},        {Qt::Key_Underscore, '-'},  {Qt::Key_Equal, '='},
        {Qt::Key_Plus, '='},         {Qt::Key_BracketLeft, '['}, {Qt::Key_BraceLeft, '['},
        {Qt::Key_BracketRight, ']'}, {Qt::Key_BraceRight, ']'},  {Qt::Key_Backslash, '\\'},
        {Qt::Key_Bar, '\\'},         {Qt::Key_Semicolon, ';'},   {Qt::Key_Colon, ';'},
        {Qt::Key_Apostrophe, '\''},  {Qt::Key_QuoteDbl, '\''},   {Qt::Key_Comma, ','},
        {Qt::Key_Less, ','},         {Qt::Key_Period, '.'},      {Qt::Key_Greater, '.'},
        {Qt::Key_Slash, '/'},        {Qt::Key_Question, '/'},    {Qt::Key_QuoteLeft, '`'},
        {Qt::Key_AsciiTilde, '`'},   {Qt::Key_Exclam, '1'},      {Qt::Key_At, '2'},
        {Qt::Key_NumberSign, '3'},   {Qt::Key_Dollar, '4'},      {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'},  {Qt::Key_Ampersand, '7'},   {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},    {Qt::Key_ParenRight, '0'},
    };
    for (const auto& [qt, character] : table) {
        if (qt == qtKey) return character;
    }
    return std::nullopt;
}

struct NamedKey {
    platform::KeyCode keyCode;
    std::optional<std::string> characters;
};

std::optional<NamedKey> namedKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return NamedKey{key::returnKey, "\r"};
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return NamedKey{key::tab, "\t"};
        case Qt::Key_Space:
            return NamedKey{key::space, " "};
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return NamedKey{key::deleteKey, "\x7f"};
        case Qt::Key_Escape:
            return NamedKey{key::escape, "\x1b"};
        case Qt::Key_Left:
            return NamedKey{key::leftArrow, std::nullopt};
        case Qt::Key_Right:
            return NamedKey{key::rightArrow, std::nullopt};
        case Qt::Key_Down:
            return NamedKey{key::downArrow, std::nullopt};
        case Qt::Key_Up:
            return NamedKey{key::upArrow, std::nullopt};
        default:
            break;
    }
    const std::optional<char> character = unshiftedCharacter(qtKey);
    if (!character) return std::nullopt;
    const std::string text(1, *character);
    const std::optional<platform::Shortcut> shortcut = platform::Shortcut::fromKeyEquivalent(text);
    if (!shortcut) return std::nullopt;
    return NamedKey{shortcut->keyCode(), text};
}

}  // namespace

std::optional<platform::Event> QtKeyTranslator::translate(const QKeyEvent& event) {
    if (event.isAutoRepeat()) return std::nullopt;
    const bool down = event.type() == QEvent::KeyPress;
    const platform::ModifierFlags reported = flagsOf(event.modifiers());
    if (auto modifier = modifierKey(event.key())) {
        const auto [code, bit] = *modifier;
        held_ = down ? (held_ | reported | bit) : ((held_ | reported) & ~bit);
        return platform::Event{
            .type = platform::EventType::flagsChanged, .keyCode = code, .modifierFlags = held_};
    }
    held_ = reported;
    const platform::ModifierFlags held = reported;
    const std::optional<NamedKey> named = namedKey(event.key());
    if (!named) return std::nullopt;
    std::optional<std::string> characters = named->characters;
    if (!event.text().isEmpty()) characters = event.text().toStdString();
    return platform::Event{.type = down ? platform::EventType::keyDown : platform::EventType::keyUp,
                           .keyCode = named->keyCode,
                           .modifierFlags = held,
                           .characters = std::move(characters),
                           .charactersIgnoringModifiers = named->characters};
}

}  // namespace quillary::ui
