#include "platform/desktop/x11/ModifierTracker.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr std::array<ModifierFlags, 4> heldKinds{ModifierFlag::shift, ModifierFlag::control,
                                                 ModifierFlag::option, ModifierFlag::command};

}  // namespace

std::optional<Event> ModifierTracker::press(ModifierKey key) {
    if (key.flag == ModifierFlag::capsLock) {
        capsLocked_ = !capsLocked_;
    } else {
        if (std::find(held_.begin(), held_.end(), key) != held_.end()) return std::nullopt;
        held_.push_back(key);
    }
    return Event{.type = EventType::flagsChanged, .keyCode = key.keyCode, .modifierFlags = flags()};
}

std::optional<Event> ModifierTracker::release(ModifierKey key) {
    if (key.flag == ModifierFlag::capsLock) return std::nullopt;
    std::erase(held_, key);
    // Whatever held this flag unseen, it was a key of this kind, and one went up.
    if (!holds(key.flag)) unseen_ &= ~key.flag;
    return Event{.type = EventType::flagsChanged, .keyCode = key.keyCode, .modifierFlags = flags()};
}

void ModifierTracker::confirm(ModifierFlags serverHeld, bool capsLocked) {
    for (ModifierFlags flag : heldKinds) {
        if (serverHeld & flag) {
            if (!holds(flag)) unseen_ |= flag;
        } else {
            std::erase_if(held_, [flag](const ModifierKey& key) { return key.flag == flag; });
            unseen_ &= ~flag;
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
    for (const ModifierKey& key : held_) flags |= key.flag;
    if (capsLocked_) flags |= ModifierFlag::capsLock;
    return flags;
}

bool ModifierTracker::holds(ModifierFlags flag) const {
    return std::any_of(held_.begin(), held_.end(),
                       [flag](const ModifierKey& key) { return key.flag == flag; });
}

}  // namespace platform
