#pragma once

#include <QKeyEvent>
#include <optional>

#include "platform/desktop/Event.h"

namespace quillary::ui {

// Turns the key events Qt delivers to a widget into the platform's key events, naming keys by
// their place on a US keyboard: a modifier key makes a modifier change with the flags held
// after it (Alt is option, Super and Meta are command); letters, digits, punctuation, Space,
// Return, Tab, Backspace, Delete, Escape and the arrows make key-down and key-up events with
// the flags held and the characters Qt reports. Nothing for other keys and for auto-repeats.
//
// Toolkits differ on whether a modifier key's own event counts the modifiers held before or
// after it, and synthetic input repeats modifier presses; so the modifiers held are followed
// from the modifier keys seen since the last reset, together with what each event reports,
// and taken from the event alone at every other key.
class QtKeyTranslator {
public:
    std::optional<platform::Event> translate(const QKeyEvent& event);
    // Forgets the modifiers seen.
    void reset() { held_ = 0; }

private:
    platform::ModifierFlags held_ = 0;
};

}  // namespace quillary::ui
