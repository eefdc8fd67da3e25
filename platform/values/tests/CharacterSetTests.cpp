#include "platform/values/CharacterSet.h"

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

TEST(CharacterSetTest, NamedClassesTakeEveryScriptNotOnlyAscii) {
    struct Case {
        const char* name;
        CharacterSet set;
        std::vector<char32_t> in, out;
    };
    const std::vector<Case> cases = {
        {"word characters",
         CharacterSet::wordCharacters(),
         {U'a', U'Z', U'0', U'_', 0xE9 /* é */, 0x3B1 /* α */, 0x4E2D /* 中 */, 0x663 /* ٣ */,
          0x301 /* combining acute */, 0x203F /* undertie */, 0x200C, 0x200D, 0x2160 /* Ⅰ */},
         {U' ', U':', U'-', U'\\', U'/', 0xA0, 0xB2 /* superscript two */, 0x1F600}},
        {"white space and line ends",
         CharacterSet::whitespacesAndNewlines(),
         {U' ', U'\t', U'\n', 0x0B, 0x0C, U'\r', 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
          0x202F, 0x205F, 0x3000},
         {U'a', U',', 0x200B /* zero-width space */, 0xFEFF, 0x1C, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (char32_t codePoint : c.in) {
            EXPECT_TRUE(c.set.contains(codePoint))
                << std::hex << static_cast<std::uint32_t>(codePoint);
        }
        for (char32_t codePoint : c.out) {
            EXPECT_FALSE(c.set.contains(codePoint))
                << std::hex << static_cast<std::uint32_t>(codePoint);
        }
    }
}

}  // namespace
