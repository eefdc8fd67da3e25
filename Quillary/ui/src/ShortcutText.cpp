/*
 * Writes a platform shortcut as the native text Qt's QKeySequence gives for the same modifiers and
 * key. Modifier flags map to Qt modifiers, a few named keys map to Qt keys directly, and any other
 * key becomes the single character the platform's formatter says it types. An empty QString means
 * there was nothing to write: no shortcut, neither key nor modifiers, or a key that is not exactly
 * one character.
 */
#include "QuillaryUI/ShortcutText.h"

#include <QKeySequence>
#include <QList>

#include "platform/shortcut/ShortcutFormatter.h"

namespace quillary::ui {
namespace {

// Control maps to Control, option to Alt, shift to Shift, and command to Meta; any other flag is
// dropped.
Qt::KeyboardModifiers qtModifiers(platform::ModifierFlags flags) {
    namespace flag = platform::ModifierFlag;
    Qt::KeyboardModifiers modifiers;
    if (flags & flag::control) modifiers |= Qt::ControlModifier;
    if (flags & flag::option) modifiers |= Qt::AltModifier;
    if (flags & flag::shift) modifiers |= Qt::ShiftModifier;
    if (flags & flag::command) modifiers |= Qt::MetaModifier;
    return modifiers;
}

std::optional<Qt::Key> qtKey(const platform::Shortcut& shortcut, bool byKeyCode,
                             const platform::KeyboardLayout* layout) {
    namespace key = platform::KeyCodes;
    // These keys type nothing printable, or Qt names them apart, so they skip the formatter;
    // deleteKey becomes Backspace.
    switch (shortcut.keyCode()) {
        case key::returnKey:
            return Qt::Key_Return;
        case key::tab:
            return Qt::Key_Tab;
        case key::space:
            return Qt::Key_Space;
        case key::deleteKey:
            return Qt::Key_Backspace;
        case key::escape:
            return Qt::Key_Escape;
        case key::leftArrow:
            return Qt::Key_Left;
        case key::rightArrow:
            return Qt::Key_Right;
        case key::downArrow:
            return Qt::Key_Down;
        case key::upArrow:
            return Qt::Key_Up;
        default:
            break;
    }
    // The character the key types, as the platform's formatter finds it, without modifiers.
    platform::ShortcutFormatter formatter;
    formatter.isKeyCodeLiteral = byKeyCode;
    formatter.keyboardLayout = layout;
    // Modifiers are passed as 0, so only the key's own text comes back.
    const std::optional<std::string> typed = formatter.string(platform::Shortcut(
        shortcut.keyCode(), 0, shortcut.characters(), shortcut.charactersIgnoringModifiers()));
    if (!typed) return std::nullopt;
    const QString text = QString::fromStdString(*typed);
    // A letter in capitals, as keys are labelled, where its capital is one letter too ("ß").
    const QList<uint> upper = text.toUpper().toUcs4();
    // For example, "a" uppercases to "A" and gives Key_A, while "ß" uppercases to "SS", two
    // characters, so "ß" itself is kept.
    const QList<uint> characters = upper.size() == 1 ? upper : text.toUcs4();
    // Any text longer than one character has no single Qt key.
    if (characters.size() != 1) return std::nullopt;
    // Qt writes a key value it has no name for as the character of that value, so the code point
    // serves as the key.
    return static_cast<Qt::Key>(characters.front());
}

}  // namespace

QString shortcutText(const std::optional<platform::Shortcut>& shortcut, bool byKeyCode,
                     const platform::KeyboardLayout* layout) {
    if (!shortcut) return {};
    const Qt::KeyboardModifiers modifiers = qtModifiers(shortcut->modifierFlags());
    if (shortcut->keyCode() == platform::KeyCodes::none) {
        if (modifiers == Qt::NoModifier) return {};
        // The toolkit writes no sequence of modifiers alone: write one with a key, and leave
        // the key and its separator out.
        QString text =
            QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
        // For example, "Ctrl+Shift+A" loses "+A" and becomes "Ctrl+Shift".
        text.chop(2);
        return text;
    }
    const std::optional<Qt::Key> key = qtKey(*shortcut, byKeyCode, layout);
    if (!key) return {};
    return QKeySequence(QKeyCombination(modifiers, *key)).toString(QKeySequence::NativeText);
}

}  // namespace quillary::ui
