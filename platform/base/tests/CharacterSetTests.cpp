#include "platform/base/CharacterSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform::CharacterSet;

TEST(CharacterSetTest, RangesHoldExactlyTheirCodePointsUpToTheLast) {
    struct Case {
        char32_t first, last;
        std::vector<char32_t> in, out;
    };
    const std::vector<Case> cases = {
        {U'0', U'9', {U'0', U'5', U'9'}, {U'/', U':'}},
        {U'b', U'a', {}, {U'a', U'b'}},
        {0x10FFFE, 0x10FFFF, {0x10FFFE, 0x10FFFF}, {0x10FFFD}},
        {0x10FFF0, 0x110010, {0x10FFFF}, {0x110000}},
        // Wholly above the last code point: nothing, not the last code point instead.
        {0x110000, 0x110005, {}, {0x10FFFF, 0x110000}},
    };
    for (const Case& c : cases) {
        const CharacterSet set = CharacterSet::range(c.first, c.last);
        for (char32_t codePoint : c.in) {
            EXPECT_TRUE(set.contains(codePoint))
                << std::hex << static_cast<std::uint32_t>(codePoint);
        }
        for (char32_t codePoint : c.out) {
            EXPECT_FALSE(set.contains(codePoint))
                << std::hex << static_cast<std::uint32_t>(codePoint);
        }
        EXPECT_EQ(set.empty(), c.in.empty());
    }
}

}  // namespace
