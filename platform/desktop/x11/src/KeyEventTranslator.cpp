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

std::optional<Event> KeyEventTranslator::desktopKey(std::uint32_t xKeyCode, bool down) {
    const X11Keymap::Key key = keymap_->key(xKeyCode);
    if (key.modifier)
        return down ? modifiers_.press(*key.modifier) : modifiers_.release(*key.modifier);
    return keymap_->keyEvent(xKeyCode, down, state_, modifiers_.flags());
}

std::optional<Event> KeyEventTranslator::windowKey(std::uint32_t xKeyCode, bool down,
                                                   std::uint32_t coreState) const {
    const X11Keymap::Key key = keymap_->key(xKeyCode);
    ModifierFlags flags = x11keys::flagsOfCoreMask(coreState);
    if (!key.modifier) {
        return keymap_->keyEvent(xKeyCode, down, KeyboardState::fromCoreState(coreState), flags);
    }
    const ModifierFlags flag = key.modifier->flag;
    if (flag == ModifierFlag::capsLock) {
        if (!down) return std::nullopt;
        flags ^= flag;
    } else if (down) {
        flags |= flag;
    } else {
        // The state cannot tell whether another key of the same flag is still held.
        flags &= ~flag;
    }
    return Event{.type = EventType::flagsChanged, .keyCode = key.keyCode, .modifierFlags = flags};
}

}  // namespace platform
