#include "platform/desktop/x11/ModifierTracker.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {
namespace {

constexpr std::array<ModifierFlags, 4> heldKinds{ModifierFlag::shift, ModifierFlag::control,
                                                 ModifierFlag::option, ModifierFlag::command};

// Whether server time `time` is `since` or later: the server's clock wraps around.
bool atOrAfter(std::uint32_t time, std::uint32_t since) {
    return static_cast<std::int32_t>(time - since) >= 0;
}

}  // namespace

std::optional<Event> ModifierTracker::press(ModifierKey key, bool setsItsModifier) {
    if (key.flag == ModifierFlag::capsLock) {
        capsLocked_ = !capsLocked_;
    } else {
        if (std::any_of(held_.begin(), held_.end(),
                        [&key](const HeldKey& held) { return held.key == key; })) {
            return std::nullopt;
        }
        held_.push_back(HeldKey{.key = key,
                                .confirmed = setsItsModifier,
                                .pressedAt = now_,
                                .releasedAt = std::nullopt});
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

void ModifierTracker::passTime(std::uint32_t serverTime) {
    now_ = serverTime;
    std::erase_if(held_, [serverTime](const HeldKey& held) {
        return held.releasedAt && atOrAfter(serverTime, *held.releasedAt);
    });
}

void ModifierTracker::releasedElsewhere(ModifierKey key, std::uint32_t serverTime) {
    auto found = std::find_if(held_.begin(), held_.end(),
                              [&key](const HeldKey& held) { return held.key == key; });
    // A release from before the key went down here ended an earlier press, seen late.
    if (found != held_.end() && atOrAfter(serverTime, found->pressedAt)) {
        found->releasedAt = serverTime;
    }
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
