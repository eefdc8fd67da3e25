#include "platform/base/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Utf8Test, EncodesEachLengthAtItsBoundaries) {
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
        EXPECT_EQ(platform::utf8Encoded(codePoint), bytes)
            << std::hex << static_cast<std::uint32_t>(codePoint);
        EXPECT_TRUE(platform::isValidUtf8(bytes))
            << std::hex << static_cast<std::uint32_t>(codePoint);
    }
}

}  // namespace
