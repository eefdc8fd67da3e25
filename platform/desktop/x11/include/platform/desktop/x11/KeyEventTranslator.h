#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/Event.h"
#include "platform/desktop/x11/ModifierTracker.h"
#include "platform/desktop/x11/X11Keymap.h"

namespace platform {

// Turns the keys of an X keyboard into the platform's key events, in two settings:
//
// - Keys seen anywhere on the desktop (XInput raw events), which carry no modifier state:
//   the modifier flags come from the modifier keys followed here and confirmed by the
//   keyboard state the server reports (setState); the characters from that state.
// - Keys delivered to a window of this process, which carry the X core state in effect
//   before them: flags and characters come from that state alone.
//
// A modifier key makes a modifier-change event with the flags after the change; other keys
// make key-down and key-up events. Nothing here keeps a key once its event is made.
class KeyEventTranslator {
public:
    KeyEventTranslator(std::shared_ptr<const X11Keymap> keymap, const KeyboardState& state);

    // The keyboard description changed; its state comes with it.
    void setKeymap(std::shared_ptr<const X11Keymap> keymap, const KeyboardState& state);
    // The server reported the keyboard's state.
    void setState(const KeyboardState& state);
    // Forgets the modifier keys seen: for when keys start being followed after a pause.
    void restart();

    // A key went down or up somewhere on the desktop. Nothing for a key that makes no event
    // (a modifier key already down, Caps Lock going up).
    std::optional<Event> desktopKey(std::uint32_t xKeyCode, bool down);
    // A key event delivered to a window of this process, with the event's state field.
    std::optional<Event> windowKey(std::uint32_t xKeyCode, bool down,
                                   std::uint32_t coreState) const;

    // The key's label in the layout group the server last reported.
    std::optional<std::string> keyLabel(KeyCode keyCode) const {
        return keymap_->keyLabel(keyCode, state_);
    }

private:
    std::shared_ptr<const X11Keymap> keymap_;
    KeyboardState state_;
    ModifierTracker modifiers_;
};

}  // namespace platform
