/*
 * Checks the UTF-8 helpers against hand-written byte sequences. One test encodes code points at
 * each length boundary and passes the result to isValidUtf8. The other reads the leading code
 * point of texts and expects nothing for bytes that are cut short or ill-formed.
 */
#include "platform/values/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Utf8Test, EncodesEachLengthAtItsBoundaries) {
    // Cases give the first and last code point of each encoded length, from one byte to four. For
    // example, 0x80 is the first to need two bytes: 110 00010 and 10 000000 give C2 80.
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {U'\0', std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [codePoint, bytes] : cases) {
        // Printing the code point in hex names the failing case.
        EXPECT_EQ(platform::utf8Encoded(codePoint), bytes)
            << std::hex << static_cast<std::uint32_t>(codePoint);
        EXPECT_TRUE(platform::isValidUtf8(bytes))
            << std::hex << static_cast<std::uint32_t>(codePoint);
    }
}

TEST(Utf8Test, ReadsTheLeadingCodePointOrNothingForIllFormedBytes) {
    const struct {
        std::string text;
        // The code point and the byte count it takes, or nullopt when the text must be rejected.
        std::optional<std::pair<char32_t, std::size_t>> leading;
    } cases[] = {
        {"", std::nullopt},
        {"a:", std::pair{U'a', 1}},
        {"\xC3\xA9:", std::pair{0xE9, 2}},
        {"\xE4\xB8\xAD", std::pair{0x4E2D, 3}},
        {"\xF0\x9F\x98\x80x", std::pair{0x1F600, 4}},
        {"\xC3", std::nullopt},              // cut short
        {"\xC3(", std::nullopt},             // not a continuation byte
        {"\xC0\xAF", std::nullopt},          // overlong "/"
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
        {"\x80", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto leading = platform::leadingCodePoint(c.text);
        // ASSERT ends the test on a mismatch, so `leading` and `c.leading` are only dereferenced
        // below when both hold a value.
        ASSERT_EQ(leading.has_value(), c.leading.has_value()) << c.text;
        if (leading) {
            // Both sides are compared as integers, so a failure prints numbers.
            EXPECT_EQ(static_cast<std::uint32_t>(leading->codePoint),
                      static_cast<std::uint32_t>(c.leading->first));
            EXPECT_EQ(leading->length, c.leading->second);
        }
    }
}

}  // namespace
