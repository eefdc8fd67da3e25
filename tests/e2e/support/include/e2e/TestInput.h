#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <string>

namespace quillary::e2e {

// Input as a user would make it, through XTEST on a connection of its own: the server
// handles it as it would a keyboard's and a mouse's, so every client sees it as real input.
// Each call returns once the server has processed it.
class TestInput {
public:
    // Throws std::runtime_error when the display does not answer or has no keymap.
    explicit TestInput(const std::string& display);
    ~TestInput();
    TestInput(const TestInput&) = delete;
    TestInput& operator=(const TestInput&) = delete;

    // The key that types the keysym at the first level; throws when there is none.
    xcb_keycode_t key(xkb_keysym_t keysym) const;
    void press(xkb_keysym_t keysym) { fake(XCB_KEY_PRESS, key(keysym)); }
    void release(xkb_keysym_t keysym) { fake(XCB_KEY_RELEASE, key(keysym)); }
    void type(xkb_keysym_t keysym) {
        press(keysym);
        release(keysym);
    }
    // Presses the keys in order, then releases them in the opposite order.
    void chord(std::initializer_list<xkb_keysym_t> keysyms);

    void movePointer(int x, int y);
    // Moves the pointer there and presses and releases the button, the first unless told.
    void click(int x, int y, std::uint8_t button = 1);
    // Moves the pointer there and turns the wheel `clicks` steps down (up when negative), as
    // buttons 5 and 4.
    void scroll(int x, int y, int clicks);
    void focus(xcb_window_t window);
    xcb_window_t focused();
    bool isViewable(xcb_window_t window);

    // Sends the key event without waiting for the server (for measuring what follows it);
    // flush() sends it.
    void sendKey(bool pressed, xcb_keycode_t code);
    void flush() { xcb_flush(connection_); }

private:
    void fake(std::uint8_t type, std::uint8_t detail);
    // Once this returns the server has processed everything sent before.
    void sync();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    struct xkb_context* context_ = nullptr;
    struct xkb_keymap* keymap_ = nullptr;
};

}  // namespace quillary::e2e
