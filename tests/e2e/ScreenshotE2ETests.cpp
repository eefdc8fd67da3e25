// The screenshots the tests keep: pixels written as a PNG file that any image reader takes.
// No display is needed; the encoder serves the end-to-end tests alone.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/Screenshot.h"

namespace {

std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} << 24 | std::uint32_t{bytes.at(at + 1)} << 16 |
           std::uint32_t{bytes.at(at + 2)} << 8 | bytes.at(at + 3);
}

TEST(ScreenshotTest, WritesStraightAlphaRGBAAsPNG) {
    // Premultiplied pixels are written with straight alpha: 0x80808080 as 0x80FFFFFF.
    const platform::ArgbImage icon{.width = 3,
                                   .height = 2,
                                   .alpha = platform::ArgbImage::Alpha::premultiplied,
                                   .pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80808080,
                                              0x00000000, 0xFF123456}};
    std::vector<std::uint8_t> png = quillary::e2e::encodePng(icon);
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GT(png.size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));

    // Every chunk: its length, type, data and a CRC over type and data.
    std::vector<std::string> types;
    std::vector<std::uint8_t> header, data;
    for (std::size_t at = signature.size(); at < png.size();) {
        std::uint32_t length = bigEndian(png, at);
        std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        auto begin = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
        std::vector<std::uint8_t> body(begin, begin + length);
        uLong crc = crc32(crc32(0L, Z_NULL, 0), png.data() + at + 4, length + 4);
        EXPECT_EQ(bigEndian(png, at + 8 + length), crc) << type;
        if (type == "IHDR") header = body;
        if (type == "IDAT") data.insert(data.end(), body.begin(), body.end());
        types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0}));

    std::vector<std::uint8_t> rows(2 * (1 + 3 * 4));
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, data.data(), data.size()), Z_OK);
    EXPECT_EQ(size, rows.size());
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{0, 0xFF, 0,    0,    0xFF, 0,    0xFF, 0,    0xFF,
                                               0, 0,    0xFF, 0xFF, 0,    0xFF, 0xFF, 0xFF, 0x80,
                                               0, 0,    0,    0,    0x12, 0x34, 0x56, 0xFF}));
    // An image that is not whole makes no file.
    EXPECT_TRUE(
        quillary::e2e::encodePng(platform::ArgbImage{.width = 2, .height = 2, .pixels = {1}})
            .empty());
}

}  // namespace
