#include "platform/desktop/x11/ModifierTracker.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr std::array<ModifierFlags, 4> heldKinds{ModifierFlag::shift, ModifierFlag::control,
                                                 ModifierFlag::option, ModifierFlag::command};

}  // namespace

std::optional<Event> ModifierTracker::press(ModifierKey key, bool setsItsModifier) {
    if (key.flag == ModifierFlag::capsLock) {
        capsLocked_ = !capsLocked_;
    } else {
        if (std::any_of(held_.begin(), held_.end(),
                        [&key](const HeldKey& held) { return held.key == key; })) {
            return std::nullopt;
        }
        held_.push_back(HeldKey{key, setsItsModifier});
    }
    return Event{.type = EventType::flagsChanged, .keyCode = key.keyCode, .modifierFlags = flags()};
}

std::optional<Event> ModifierTracker::release(ModifierKey key) {
    if (key.flag == ModifierFlag::capsLock) return std::nullopt;
    std::erase_if(held_, [&key](const HeldKey& held) { return held.key == key; });
    // Whatever held this flag unseen, it was a key of this kind, and one went up.
    if (!holds(key.flag)) unseen_ &= ~key.flag;
    return Event{.type = EventType::flagsChanged, .keyCode = key.keyCode, .modifierFlags = flags()};
}

void ModifierTracker::confirm(ModifierFlags serverHeld, bool capsLocked) {
    for (ModifierFlags flag : heldKinds) {
        const auto ofFlag = [flag](const HeldKey& held) { return held.key.flag == flag; };
        if (!(serverHeld & flag)) {
            // A key that never showed its flag may be doing something else while held.
            std::erase_if(held_,
                          [&](const HeldKey& held) { return ofFlag(held) && held.confirmed; });
            unseen_ &= ~flag;
        } else if (!holds(flag)) {
            unseen_ |= flag;
        } else if (!(unseen_ & flag) && std::count_if(held_.begin(), held_.end(), ofFlag) == 1) {
            std::find_if(held_.begin(), held_.end(), ofFlag)->confirmed = true;
        }
    }
    capsLocked_ = capsLocked;
}

void ModifierTracker::reset(ModifierFlags serverHeld, bool capsLocked) {
    held_.clear();
    unseen_ = 0;
    confirm(serverHeld, capsLocked);
}

ModifierFlags ModifierTracker::flags() const {
    ModifierFlags flags = unseen_;
    for (const HeldKey& held : held_) flags |= held.key.flag;
    if (capsLocked_) flags |= ModifierFlag::capsLock;
    return flags;
}

bool ModifierTracker::holds(ModifierFlags flag) const {
    return std::any_of(held_.begin(), held_.end(),
                       [flag](const HeldKey& held) { return held.key.flag == flag; });
}

}  // namespace platform
