#include "platform/desktop/x11/KeyEventTranslator.h"

namespace platform {

KeyEventTranslator::KeyEventTranslator(std::shared_ptr<const X11Keymap> keymap,
                                       const KeyboardState& state)
    : keymap_(std::move(keymap)), state_(state) {
    restart();
}

void KeyEventTranslator::setKeymap(std::shared_ptr<const X11Keymap> keymap,
                                   const KeyboardState& state) {
    keymap_ = std::move(keymap);
    setState(state);
}

void KeyEventTranslator::setState(const KeyboardState& state) {
    state_ = state;
    modifiers_.confirm(state.heldFlags(), state.capsLocked());
}

void KeyEventTranslator::restart() { modifiers_.reset(state_.heldFlags(), state_.capsLocked()); }

void KeyEventTranslator::restartWindowKeys() {
    // The next event's state brings the flags held then.
    windowModifiers_.reset(state_.heldFlags(), state_.capsLocked());
}

std::optional<Event> KeyEventTranslator::desktopKey(std::uint32_t xKeyCode, bool down,
                                                    std::uint32_t serverTime) {
    const X11Keymap::Key key = keymap_->key(xKeyCode);
    if (key.modifier && !down) {
        // Also while another client holds the keyboard, which keeps the release from our
        // windows: a key that never showed its flag there has no other word of it.
        windowModifiers_.releasedElsewhere(*key.modifier, serverTime);
        return modifiers_.release(*key.modifier);
    }
    if (key.modifier) return modifiers_.press(*key.modifier);
    return keymap_->keyEvent(xKeyCode, down, state_, modifiers_.flags());
}

std::optional<Event> KeyEventTranslator::windowKey(std::uint32_t xKeyCode, bool down,
                                                   std::uint32_t coreState,
                                                   std::uint32_t serverTime) {
    windowModifiers_.passTime(serverTime);
    // The state before the event: the flags held then, whichever keys hold them.
    const KeyboardState before = KeyboardState::fromCoreState(coreState);
    windowModifiers_.confirm(before.heldFlags(), before.capsLocked());
    const X11Keymap::Key key = keymap_->key(xKeyCode);
    if (!key.modifier) return keymap_->keyEvent(xKeyCode, down, before, windowModifiers_.flags());
    if (!down) return windowModifiers_.release(*key.modifier);
    // A key that set its modifier and whose release went to another window is up once an
    // event's state lacks the flag.
    return windowModifiers_.press(*key.modifier, keymap_->setsModifier(xKeyCode, before));
}

}  // namespace platform
