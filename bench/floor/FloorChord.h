#pragma once
// The chord both floor programs answer, as Quillary's panel does: Control+Alt+Shift, Shift last,
// grabbed on the root window with the other two held.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quillary::bench {

[[noreturn]] inline void failFloor(const char* program, const char* what) {
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::exit(1);
}

// Grabs the chord on `c`'s first screen, or ends the program, named `program`, saying why.
inline void grabFloorChord(xcb_connection_t* c, const char* program) {
    constexpr std::uint32_t shiftL = 0xffe1;  // the Shift_L keysym
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (!map) failFloor(program, "no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t shift = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !shift; ++i) {
        if (syms[i] == shiftL) {
            shift = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        }
    }
    std::free(map);
    if (!shift) failFloor(program, "no key for Shift_L");

    const std::uint16_t chord = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    // With and without Caps Lock and Num Lock (Mod2), which change nothing of the chord.
    const std::uint16_t lockCombinations[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                              XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (std::uint16_t locks : lockCombinations) {
        xcb_void_cookie_t grabbed =
            xcb_grab_key_checked(c, 1, screen->root, static_cast<std::uint16_t>(chord | locks),
                                 shift, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, grabbed)) {
            std::free(error);
            failFloor(program, "cannot grab the chord");
        }
    }
}

}  // namespace quillary::bench
