#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// What the focus events of grabs tell of who holds the keyboard, beside the raw key events
// in the order the server sent them.
//
// While a client actively grabs the keyboard, the server moves the focus to its grab window
// for as long as the grab lasts, and tells the windows it leaves and enters with focus events
// of mode Grab, then Ungrab as it ends. A desktop's shortcut of a bare modifier (a passive
// grab of Control with any modifiers, say) grabs the keyboard from that key's press to its
// release: its focus events come right behind the key's raw press, stamped with the same time.
// A screen locker or a password prompt grabs at a time of its own. So a grab whose events
// follow a modifier's press at once, at its time, is a shortcut's while that key stays down;
// any other grab is a program's that holds the keyboard.
//
// The record is fed the raw key events and the focus events of mode Grab and Ungrab that reach
// this client; it sees none of a grab whose window is the focus window itself, nor of one whose
// events reach no window this client listens on. Key events are never kept beyond the last.
class KeyboardGrabRecord {
public:
    // A key's raw press or release, at the server's time; whether it is a modifier key.
    void noteKey(std::uint32_t keyCode, bool down, std::uint32_t time, bool isModifier);
    // A focus event of mode Grab at the server's time: a grab began. The several events of one
    // grab (on the windows the focus leaves and enters) make one grab.
    void noteGrab(std::uint32_t time);
    // A focus event of mode Ungrab: the grab ended.
    void noteUngrab();
    // The keyboard turned out to be free: a grab whose end went unseen is over.
    void forget();

    // Whether a grab is on as far as the events have told.
    bool seesGrab() const { return grab_.has_value(); }
    // Whether it is a shortcut's: begun by a modifier's press, and that key is still down.
    bool heldForShortcut() const;
    // Whether it began as a shortcut's and its key has gone up since: a shortcut's grab ends
    // with the release, whose focus events come right behind it.
    bool outlivedItsKey() const;
    // Whether the program that holds it has been told of already (see markTold); a new grab
    // has not.
    bool told() const { return grab_ && grab_->told; }
    void markTold();

private:
    struct Key {
        std::uint32_t code = 0;
        bool down = false;
        std::uint32_t time = 0;
        bool isModifier = false;
    };
    struct Grab {
        std::uint32_t time = 0;
        // The modifier key whose press began it.
        std::optional<std::uint32_t> key;
        bool keyUp = false;
        bool told = false;
    };

    std::optional<Key> last_;
    std::optional<Grab> grab_;
};

}  // namespace platform
