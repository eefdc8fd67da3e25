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

#include "FloorChord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* program = "quillary_bench_floor";

[[noreturn]] void fail(const char* what) { quillary::bench::failFloor(program, what); }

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

    quillary::bench::grabFloorChord(c, program);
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
