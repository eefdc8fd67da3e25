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
//   before them: the characters come from that state; the modifier flags from the modifier
//   keys delivered there, followed apart from the desktop's, and from what each event's
//   state tells of keys that went down or up while the focus was elsewhere: a flag held
//   with no key of it seen, and the release of a key that set its modifier as it went down
//   (the state lacks the flag). A key that switched the layout group as it went down never
//   shows its modifier in the state, and is held until it is seen going up, in our windows
//   or on the desktop (while the desktop's keys are followed: they come also while another
//   client holds the keyboard and keeps the release from our windows), or until the focus
//   comes back from elsewhere (restartWindowKeys). The desktop's keys and our windows' reach
//   this process on connections of their own, in no order between them: a release seen on
//   the desktop counts in our windows from their first key at or after its server time.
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
    // Forgets the modifier keys seen in our windows: for when the focus comes back into them
    // from elsewhere, where keys may have gone up unseen by them.
    void restartWindowKeys();

    // A key went down or up somewhere on the desktop at the server time given. Nothing for a
    // key that makes no event (a modifier key already down, Caps Lock going up).
    std::optional<Event> desktopKey(std::uint32_t xKeyCode, bool down, std::uint32_t serverTime);
    // A key event delivered to a window of this process, with the event's state field and
    // server time. Nothing for a key that makes no event (as for desktopKey).
    std::optional<Event> windowKey(std::uint32_t xKeyCode, bool down, std::uint32_t coreState,
                                   std::uint32_t serverTime);

    // The key's label in the layout group the server last reported.
    std::optional<std::string> keyLabel(KeyCode keyCode) const {
        return keymap_->keyLabel(keyCode, state_);
    }

private:
    std::shared_ptr<const X11Keymap> keymap_;
    KeyboardState state_;
    ModifierTracker modifiers_;
    // The modifier keys delivered to our windows.
    ModifierTracker windowModifiers_;
};

}  // namespace platform
