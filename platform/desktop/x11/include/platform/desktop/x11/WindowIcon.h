#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An icon's pixels as a window publishes them: rows from the top, each pixel 0xAARRGGBB
// with straight (not premultiplied) alpha.
struct IconPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;
};

// The icon to show from the items of a _NET_WM_ICON value (width, height, then width ×
// height pixels, for each size the window offers): the largest no wider or higher than
// `largest`, else the smallest. The value comes from another client: an icon whose size
// is zero or runs past the end of the value ends the list. Nothing when no icon is whole.
std::optional<IconPixels> chooseWindowIcon(const std::vector<std::uint32_t>& values,
                                           std::uint32_t largest = 256);

// The icon as PNG bytes (8-bit RGBA, not interlaced).
std::vector<std::uint8_t> encodePng(const IconPixels& icon);

}  // namespace platform
