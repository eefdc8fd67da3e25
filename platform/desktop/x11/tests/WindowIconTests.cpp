// Window icons: picking one from another client's _NET_WM_ICON value, and writing it as a
// PNG file that any image reader takes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/desktop/x11/WindowIcon.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::IconPixels;
using Values = std::vector<std::uint32_t>;

// A _NET_WM_ICON value with icons of these sizes, each pixel its index in the value.
Values iconValue(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sizes) {
    Values values;
    for (auto [width, height] : sizes) {
        values.push_back(width);
        values.push_back(height);
        for (std::uint32_t i = 0; i < width * height; ++i) {
            values.push_back(static_cast<std::uint32_t>(values.size()));
        }
    }
    return values;
}

TEST(WindowIconTest, PicksTheLargestThatFitsElseTheSmallest) {
    struct Case {
        const char* what;
        Values values;
        std::uint32_t largest;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
    };
    Values truncated = iconValue({{2, 2}, {4, 4}});
    truncated.pop_back();
    Values zeroFirst = iconValue({{2, 2}});
    zeroFirst.insert(zeroFirst.begin(), {0, 5});
    const std::vector<Case> cases = {
        {"largest that fits", iconValue({{16, 16}, {48, 48}, {32, 32}}), 32, std::pair{32u, 32u}},
        {"none fits: smallest", iconValue({{64, 64}, {48, 48}, {128, 128}}), 32,
         std::pair{48u, 48u}},
        {"a fitting one beats a larger one first", iconValue({{64, 64}, {8, 8}}), 32,
         std::pair{8u, 8u}},
        {"not square", iconValue({{3, 2}, {1, 1}}), 256, std::pair{3u, 2u}},
        {"an icon cut short ends the list", truncated, 256, std::pair{2u, 2u}},
        {"a zero size ends the list", zeroFirst, 256, std::nullopt},
        {"sides whose product overflows 32 bits", Values{0x10000, 0x10000, 1, 2, 3}, 256,
         std::nullopt},
        {"larger than the value", Values{0xFFFFFFFF, 0xFFFFFFFF, 1}, 256, std::nullopt},
        {"only a width", Values{4}, 256, std::nullopt},
        {"empty", Values{}, 256, std::nullopt},
    };
    for (const auto& c : cases) {
        auto icon = platform::chooseWindowIcon(c.values, c.largest);
        if (!c.expected) {
            EXPECT_FALSE(icon) << c.what;
            continue;
        }
        ASSERT_TRUE(icon) << c.what;
        EXPECT_EQ(std::pair(icon->width, icon->height), *c.expected) << c.what;
        EXPECT_EQ(icon->argb.size(), std::size_t{icon->width} * icon->height) << c.what;
    }
    // The pixels are those of the icon chosen.
    auto icon = platform::chooseWindowIcon(iconValue({{1, 1}, {2, 1}}));
    EXPECT_EQ(icon->argb, (Values{5, 6}));
}

std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} << 24 | std::uint32_t{bytes.at(at + 1)} << 16 |
           std::uint32_t{bytes.at(at + 2)} << 8 | bytes.at(at + 3);
}

TEST(WindowIconTest, WritesStraightAlphaRGBAAsPNG) {
    IconPixels icon{3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0x00000000, 0xFF123456}};
    std::vector<std::uint8_t> png = platform::encodePng(icon);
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
}

}  // namespace
