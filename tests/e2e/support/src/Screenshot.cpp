/*
 * Captures a rectangle of the root window into an `ArgbImage`, encodes such images as PNG files,
 * and offers pixel checks for tests. `grabScreen` clips the area to the screen and reads it with a
 * `GetImage` request. `encodePng` writes a minimal PNG made of IHDR, one IDAT and IEND chunks,
 * using zlib for the CRCs and the deflate stream. An encoding failure comes back as an empty
 * vector, which `savePng` turns into false and `keepScreenshot` into an exception. `colourCount`
 * and `isNear` let tests judge captured pixels.
 */
#include "e2e/Screenshot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include <zlib.h>

#include "BuildPaths.h"

namespace quillary::e2e {
namespace {

// Writes the most significant byte first, as PNG requires, so 13 becomes 00 00 00 0D.
void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The length field counts only the data, while the CRC covers the type and the data. That is why
// `start` is taken after the length is written. `type` holds four letters plus a terminator, and
// only the four letters are copied.
void appendChunk(std::vector<std::uint8_t>& png, const char (&type)[5],
                 const std::vector<std::uint8_t>& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // `crc32` with a null buffer returns zlib's initial CRC value, which the next call continues
    // from.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, png.data() + start, static_cast<uInt>(png.size() - start));
    appendBigEndian(png, static_cast<std::uint32_t>(crc));
}

// Straight alpha, as PNG keeps it: premultiplied pixels are divided out first.
std::uint32_t straight(std::uint32_t pixel, platform::ArgbImage::Alpha alpha) {
    // Alpha 0 is returned unchanged to avoid dividing by zero, and alpha 255 needs no change. With
    // alpha 128 and a premultiplied red of 64, red becomes (64*255+64)/128 = 128. The `min` caps
    // channels that exceed their alpha at 255.
    const std::uint32_t a = pixel >> 24;
    if (alpha == platform::ArgbImage::Alpha::straight || a == 0 || a == 255) return pixel;
    std::uint32_t result = a << 24;
    for (int shift : {16, 8, 0}) {
        const std::uint32_t channel = std::min<std::uint32_t>(255, (((pixel >> shift) & 0xFF) * 255 + a / 2) / a);
        result |= channel << shift;
    }
    return result;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const platform::ArgbImage& image) {
    // An image that fails `isWhole` yields an empty vector, the same result as a compression
    // failure.
    if (!image.isWhole()) return {};
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> header;
    appendBigEndian(header, image.width);
    appendBigEndian(header, image.height);
    // 8 bits per sample, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(png, "IHDR", header);

    // Each row starts with its filter type, 0 (none).
    std::vector<std::uint8_t> raw;
    // Each row holds four bytes per pixel plus one filter byte, so a 100x50 image reserves 50*401
    // = 20050 bytes.
    raw.reserve(std::size_t{image.height} * (std::size_t{image.width} * 4 + 1));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Each ARGB word is written as the bytes R, G, B, A, the sample order of PNG colour
            // type 6.
            const std::uint32_t pixel =
                straight(image.pixels[std::size_t{y} * image.width + x], image.alpha);
            raw.insert(
                raw.end(),
                {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                 static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 24)});
        }
    }
    // `compressBound` gives the worst-case output size. `compress2` overwrites `size` with the
    // real length, and the buffer is then trimmed to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> compressed(size);
    if (compress2(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK) {
        return {};
    }
    compressed.resize(size);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

// The area is clipped to the screen. An area at x = -10 with width 100 on a 1024-wide screen reads
// columns 0 to 89. An area entirely off screen returns an empty `ArgbImage` without contacting the
// server.
platform::ArgbImage grabScreen(xcb_connection_t* connection, const platform::X11Rect& area) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min<int>(area.x + static_cast<int>(area.width), screen->width_in_pixels);
    const int bottom =
        std::min<int>(area.y + static_cast<int>(area.height), screen->height_in_pixels);
    platform::ArgbImage pixels;
    if (right <= left || bottom <= top) return pixels;

    const auto width = static_cast<std::uint16_t>(right - left);
    const auto height = static_cast<std::uint16_t>(bottom - top);
    // The reply is allocated by xcb with `malloc`, so the `unique_ptr` releases it with
    // `std::free`.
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
    // Only depth 24 delivered as one 32-bit word per pixel is accepted. Any other layout throws
    // rather than being copied straight into ARGB words.
    if (image->depth != 24 ||
        static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != count * 4) {
        throw std::runtime_error("the screen's pixels are not in 32-bit words");
    }
    pixels.width = width;
    pixels.height = height;
    pixels.pixels.resize(count);
    std::memcpy(pixels.pixels.data(), xcb_get_image_data(image.get()), count * 4);
    // The top byte of a depth-24 pixel carries no alpha, so it is forced to 0xFF. `straight()`
    // then passes these opaque pixels through unchanged.
    for (std::uint32_t& pixel : pixels.pixels) pixel |= 0xFF000000u;
    return pixels;
}

bool savePng(const platform::ArgbImage& pixels, const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = encodePng(pixels);
    if (bytes.empty()) return false;
    // A file that cannot be opened shows up as a failed flush, so `savePng` returns false.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::filesystem::path keepScreenshot(const platform::ArgbImage& pixels, const std::string& name) {
    const std::filesystem::path directory{build_paths::screenshotDirectory};
    // Creating the directory does nothing if it already exists, and an existing file of the same
    // name is overwritten.
    std::filesystem::create_directories(directory);
    const std::filesystem::path file = directory / (name + ".png");
    if (!savePng(pixels, file)) throw std::runtime_error("cannot write " + file.string());
    std::cout << "Screenshot: " << file.string() << std::endl;
    return file;
}

std::size_t colourCount(const platform::ArgbImage& pixels) {
    // Counts distinct 32-bit values, so two pixels differing only in alpha count as two colours.
    return std::unordered_set<std::uint32_t>(pixels.pixels.begin(), pixels.pixels.end()).size();
}

// Compares only the red, green and blue bytes; alpha is ignored. The tolerance is inclusive, so a
// difference of exactly `tolerance` still matches.
bool isNear(std::uint32_t argb, std::uint32_t wanted, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((argb >> shift) & 0xFF);
        const int b = static_cast<int>((wanted >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

}  // namespace quillary::e2e
