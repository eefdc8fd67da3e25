/*
 * Adds a new screen mode of a given width and height to the first RandR output of the X server and
 * returns that output's name. It reads the screen resources from the root window and queries the
 * first output. It then builds a mode whose timings equal its size, creates it on the root window
 * and attaches it to that output. Each failed step throws `std::runtime_error`. Nothing here
 * switches the output to the new mode.
 */
#include "e2e/ScreenModes.h"

#include <xcb/randr.h>

#include <stdexcept>

#include "platform/x11/XcbReply.h"

namespace quillary::e2e {

std::string offerScreenMode(platform::X11Connection& connection, int width, int height) {
    xcb_connection_t* xcb = connection.xcb();
    platform::XcbPtr<xcb_randr_get_screen_resources_reply_t> resources{
        xcb_randr_get_screen_resources_reply(
            xcb, xcb_randr_get_screen_resources(xcb, connection.root()), nullptr)};
    if (!resources || xcb_randr_get_screen_resources_outputs_length(resources.get()) == 0) {
        throw std::runtime_error("the screen has no RandR output");
    }
    // Only the first output is used; the length check above guarantees that index 0 exists.
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_outputs(resources.get())[0];
    platform::XcbPtr<xcb_randr_get_output_info_reply_t> info{xcb_randr_get_output_info_reply(
        xcb, xcb_randr_get_output_info(xcb, output, resources->config_timestamp), nullptr)};
    if (!info) throw std::runtime_error("the output does not answer");
    const std::string outputName(
        reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
        static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));

    // The mode is named after its size, so 1280 by 720 gives "1280x720" with a `name_len` of 8.
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    xcb_randr_mode_info_t mode{};
    mode.width = static_cast<std::uint16_t>(width);
    mode.height = static_cast<std::uint16_t>(height);
    // Xvfb draws no signal: the timings only need to hold the picture.
    mode.hsync_start = mode.hsync_end = mode.htotal = mode.width;
    mode.vsync_start = mode.vsync_end = mode.vtotal = mode.height;
    mode.name_len = static_cast<std::uint16_t>(name.size());
    platform::XcbPtr<xcb_randr_create_mode_reply_t> created{xcb_randr_create_mode_reply(
        xcb,
        xcb_randr_create_mode(xcb, connection.root(), mode, static_cast<std::uint32_t>(name.size()),
                              name.c_str()),
        nullptr)};
    if (!created) throw std::runtime_error("the server made no mode " + name);
    platform::XcbPtr<xcb_generic_error_t> refused{
        xcb_request_check(xcb, xcb_randr_add_output_mode_checked(xcb, output, created->mode))};
    if (refused) throw std::runtime_error("the output refused the mode " + name);
    return outputName;
}

}  // namespace quillary::e2e
