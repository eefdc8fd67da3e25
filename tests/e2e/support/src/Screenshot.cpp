#include "e2e/Screenshot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "BuildPaths.h"

namespace quillary::e2e {

platform::IconPixels grabScreen(xcb_connection_t* connection, const platform::X11Rect& area) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min<int>(area.x + static_cast<int>(area.width), screen->width_in_pixels);
    const int bottom =
        std::min<int>(area.y + static_cast<int>(area.height), screen->height_in_pixels);
    platform::IconPixels pixels;
    if (right <= left || bottom <= top) return pixels;

    const auto width = static_cast<std::uint16_t>(right - left);
    const auto height = static_cast<std::uint16_t>(bottom - top);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image{
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                          static_cast<std::int16_t>(left),
                                          static_cast<std::int16_t>(top), width, height,
                                          ~0u),
                            nullptr),
        &std::free};
    if (!image) throw std::runtime_error("the server gave no image of the screen");
    const std::size_t count = std::size_t{width} * height;
    if (image->depth != 24 ||
        static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != count * 4) {
        throw std::runtime_error("the screen's pixels are not in 32-bit words");
    }
    pixels.width = width;
    pixels.height = height;
    pixels.argb.resize(count);
    std::memcpy(pixels.argb.data(), xcb_get_image_data(image.get()), count * 4);
    for (std::uint32_t& pixel : pixels.argb) pixel |= 0xFF000000u;
    return pixels;
}

bool savePng(const platform::IconPixels& pixels, const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = platform::encodePng(pixels);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::filesystem::path keepScreenshot(const platform::IconPixels& pixels, const std::string& name) {
    const std::filesystem::path directory{build_paths::screenshotDirectory};
    std::filesystem::create_directories(directory);
    const std::filesystem::path file = directory / (name + ".png");
    if (!savePng(pixels, file)) throw std::runtime_error("cannot write " + file.string());
    std::cout << "Screenshot: " << file.string() << std::endl;
    return file;
}

std::size_t colourCount(const platform::IconPixels& pixels) {
    return std::unordered_set<std::uint32_t>(pixels.argb.begin(), pixels.argb.end()).size();
}

bool isNear(std::uint32_t argb, std::uint32_t wanted, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((argb >> shift) & 0xFF);
        const int b = static_cast<int>((wanted >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

}  // namespace quillary::e2e
