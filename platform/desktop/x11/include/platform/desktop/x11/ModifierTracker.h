#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/Event.h"
#include "platform/desktop/x11/X11KeyTable.h"

namespace platform {

// The modifier keys held on the keyboard, followed from the keys seen going down and up
// and confirmed by the modifier state the X server reports, with the modifier-change events
// those keys make.
//
// The keys seen are the first word: a modifier key going down reports the flags with its
// own, going up the flags without it (unless another key of the same flag is still held).
// A key held is held whatever the layout makes it do as it goes down: where two modifier
// keys toggle the layout group, the second acts on the group and the server never holds its
// modifier, yet it is held for the chord of the keys.
// The server's state mends only what the keys could not show: a flag it holds with no key
// seen going down (held since before we looked) counts as held until a key of that flag
// goes up; a key that the server showed holding its flag (the one key of its flag held then)
// counts as up once the server lets go of the flag, since a key that sets its modifier holds
// it until it goes up: its release was missed. So does a key known to set its modifier as it
// went down (where the keymap and the state it went down in tell). Either order of a key and
// the server's report of it gives the same events. Caps Lock toggles its flag when it goes
// down, and the server's report settles it.
//
// Where the keys followed are those of some windows only, the desktop's may tell of a key going
// up that these never saw go up (releasedElsewhere): the one word on a key whose flag the server
// never held. Keys seen elsewhere come in their own order, so they are placed by the server's
// time of each key (passTime).
class ModifierTracker {
public:
    using ModifierKey = x11keys::ModifierKey;

    // A modifier key went down: the modifier-change event with the flags after it, or
    // nothing when the key was already down. Caps Lock toggles the capsLock flag.
    // setsItsModifier: the key set its modifier as it went down, so the server holds the flag
    // for as long as the key is down.
    std::optional<Event> press(ModifierKey key, bool setsItsModifier = false);
    // A modifier key went up: the modifier-change event with the flags after it. Caps Lock
    // going up changes nothing and makes no event.
    std::optional<Event> release(ModifierKey key);

    // The server's modifier state: the flags of its held (depressed or latched) modifiers,
    // and whether caps lock is locked.
    void confirm(ModifierFlags serverHeld, bool capsLocked);
    // Forgets every key: for when the keys have not been followed for a while.
    void reset(ModifierFlags serverHeld, bool capsLocked);

    // The next key came at this server time: keys released elsewhere by then are up, and a key
    // going down now went down then.
    void passTime(std::uint32_t serverTime);
    // A key went up at this server time, seen elsewhere than in the keys followed here: held
    // here since then or before, it counts as up from the first key at or after that time.
    void releasedElsewhere(ModifierKey key, std::uint32_t serverTime);

    ModifierFlags flags() const;

private:
    struct HeldKey {
        ModifierKey key;
        // The server held the key's flag while it was the one key of that flag held, or the
        // key set its modifier as it went down.
        bool confirmed = false;
        std::uint32_t pressedAt = 0;
        // When it went up elsewhere, once it has.
        std::optional<std::uint32_t> releasedAt;
    };

    bool holds(ModifierFlags flag) const;

    // The modifier keys seen going down and not yet up (Caps Lock is never held).
    std::vector<HeldKey> held_;
    // Flags the server holds with no key seen going down.
    ModifierFlags unseen_ = 0;
    bool capsLocked_ = false;
    // The server time of the last key (passTime).
    std::uint32_t now_ = 0;
};

}  // namespace platform
