/*
 * Injects synthetic pointer and keyboard input into an X display through XTEST, and reads back
 * focus and map state. It opens its own connection and loads the server's core keyboard keymap
 * with xkbcommon, so keysyms can be turned into keycodes. Most injections end with `sync`, a round
 * trip that returns only after the server has handled them. The object owns the connection, the
 * XKB context and the keymap, and the destructor releases them in reverse order of creation.
 */
#include "e2e/TestInput.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>
#include <stdexcept>

namespace quillary::e2e {

TestInput::TestInput(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    // `xcb_connect` returns a connection object even on failure, and it must still be
    // disconnected.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("no X display");
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // The XKB extension must be set up before the keymap can be read from the device. A failure
    // here shows up as a null keymap below.
    xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                XKB_X11_MIN_MINOR_XKB_VERSION,
                                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                nullptr);
    context_ = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    keymap_ = xkb_x11_keymap_new_from_device(context_, connection_,
                                             xkb_x11_get_core_keyboard_device_id(connection_),
                                             XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap_) {
        xkb_context_unref(context_);
        xcb_disconnect(connection_);
        throw std::runtime_error("no keymap");
    }
}

TestInput::~TestInput() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
    xcb_disconnect(connection_);
}

// Scans every keycode and matches only the first symbol at layout 0, level 0. A keysym reachable
// only with a modifier is therefore not found and throws.
xcb_keycode_t TestInput::key(xkb_keysym_t keysym) const {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
         code <= xkb_keymap_max_keycode(keymap_); ++code) {
        const xkb_keysym_t* symbols = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &symbols) > 0 &&
            symbols[0] == keysym) {
            return static_cast<xcb_keycode_t>(code);
        }
    }
    throw std::runtime_error("no key for a keysym the test needs");
}

// Presses in the given order and releases in reverse: {Control_L, Shift_L, t} presses Control,
// Shift, t and releases t, Shift, Control.
void TestInput::chord(std::initializer_list<xkb_keysym_t> keysyms) {
    for (xkb_keysym_t keysym : keysyms) press(keysym);
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it) release(*it);
}

void TestInput::movePointer(int x, int y) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    sync();
}

void TestInput::click(int x, int y, std::uint8_t button) {
    movePointer(x, y);
    fake(XCB_BUTTON_PRESS, button);
    fake(XCB_BUTTON_RELEASE, button);
}

void TestInput::scroll(int x, int y, int clicks) {
    movePointer(x, y);
    // Negative clicks scroll with button 4 and positive with button 5, one press and release per
    // click. Zero clicks only moves the pointer.
    const std::uint8_t button = clicks < 0 ? 4 : 5;
    for (int i = 0; i < std::abs(clicks); ++i) {
        fake(XCB_BUTTON_PRESS, button);
        fake(XCB_BUTTON_RELEASE, button);
    }
}

void TestInput::focus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

xcb_window_t TestInput::focused() {
    // The reply is allocated with `malloc`. A failed request yields null, which is reported as
    // `XCB_NONE`; freeing null does nothing.
    auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    xcb_window_t window = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return window;
}

bool TestInput::isViewable(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// Unlike `fake`, this does not wait for the server, so the event is only guaranteed processed
// after a later round trip.
void TestInput::sendKey(bool pressed, xcb_keycode_t code) {
    xcb_test_fake_input(connection_, pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code,
                        XCB_CURRENT_TIME, root_, 0, 0, 0);
}

void TestInput::fake(std::uint8_t type, std::uint8_t detail) {
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_, 0, 0, 0);
    sync();
}

// X handles one connection's requests in order, so receiving the `GetInputFocus` reply proves that
// every earlier fake event has been processed.
void TestInput::sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace quillary::e2e
