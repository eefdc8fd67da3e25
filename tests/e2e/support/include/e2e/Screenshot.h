#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/values/ArgbImage.h"
#include "platform/x11/X11Windows.h"

namespace quillary::e2e {

// What the screen shows in the rectangle (root coordinates; the part outside the screen is
// left out), as 0xFFRRGGBB pixels row by row. Throws std::runtime_error when the server
// does not give it or keeps pixels in a layout other than 32 bits of 8-bit red, green, blue.
platform::ArgbImage grabScreen(xcb_connection_t* connection, const platform::X11Rect& area);

// The pixels as PNG bytes (8-bit RGBA with straight alpha, not interlaced); empty for an image
// that is not whole.
std::vector<std::uint8_t> encodePng(const platform::ArgbImage& image);

// Writes the pixels as a PNG file; false when the file cannot be written or the image is not
// whole.
bool savePng(const platform::ArgbImage& pixels, const std::filesystem::path& file);

// Keeps the pixels as <name>.png in the build's screenshot directory and prints where;
// throws std::runtime_error when the file cannot be written.
std::filesystem::path keepScreenshot(const platform::ArgbImage& pixels, const std::string& name);

// How many different colours the pixels have: one for a window that shows nothing.
std::size_t colourCount(const platform::ArgbImage& pixels);

// Whether the colour is within `tolerance` of the wanted one in each of red, green and blue.
bool isNear(std::uint32_t argb, std::uint32_t wanted, int tolerance);

}  // namespace quillary::e2e
