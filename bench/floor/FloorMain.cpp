// The floor of the chord's latency: what the X server itself costs to show a window of the
// panel's size and fill it. On Control+Alt+Shift (Shift last, grabbed with the other two
// held) it maps an override-redirect window centred on the pointer and fills it with one
// image of its size in one PutImage request, both sent at once; releasing Shift unmaps it.
// Everything it sends on the chord is made before: the window, the graphics context and
// the image.
//
// Usage: quillary_bench_floor WIDTH HEIGHT
// Prints "window <id>" once the chord is grabbed, then runs until its display closes or it
// is ended.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t shiftL = 0xffe1;  // the Shift_L keysym

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "quillary_bench_floor: %s\n", what);
    std::exit(1);
}

xcb_keycode_t keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (!map) fail("no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i) {
        if (syms[i] == keysym) {
            found = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        }
    }
    std::free(map);
    if (!found) fail("no key for Shift_L");
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) fail("usage: quillary_bench_floor WIDTH HEIGHT");
    const auto width = static_cast<std::uint16_t>(std::stoi(argv[1]));
    const auto height = static_cast<std::uint16_t>(std::stoi(argv[2]));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) fail("cannot connect to the display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    // A light panel with a darker band every 37 rows, as rows would be: 32 bits a pixel.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xf2f2f2);
    for (std::size_t y = 0; y < height; y += 37) {
        for (std::size_t x = 0; x < width; ++x) pixels[y * width + x] = 0xc8c8c8;
    }

    const xcb_keycode_t shift = keycodeOf(c, shiftL);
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
            fail("cannot grab the chord");
        }
    }
    std::printf("window %u\n", window);
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            const std::uint32_t position[] = {
                static_cast<std::uint32_t>(press->root_x - width / 2),
                static_cast<std::uint32_t>(press->root_y - height / 2)};
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
            xcb_map_window(c, window);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, width, height, 0, 0, 0,
                          screen->root_depth,
                          static_cast<std::uint32_t>(pixels.size() * sizeof(std::uint32_t)),
                          reinterpret_cast<const std::uint8_t*>(pixels.data()));
            xcb_flush(c);
        } else if (type == XCB_KEY_RELEASE) {
            xcb_unmap_window(c, window);
            xcb_flush(c);
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
