// Window icons: picking one from another client's _NET_WM_ICON value.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/desktop/x11/WindowIcon.h"
#include "platform/testing/TestSupport.h"

namespace {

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
        EXPECT_TRUE(icon->isWhole()) << c.what;
        EXPECT_EQ(icon->alpha, platform::ArgbImage::Alpha::straight) << c.what;
    }
    // The pixels are those of the icon chosen.
    auto icon = platform::chooseWindowIcon(iconValue({{1, 1}, {2, 1}}));
    EXPECT_EQ(icon->pixels, (Values{5, 6}));
}

}  // namespace
