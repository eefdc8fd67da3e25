/*
 * Checks base64 encoding and decoding against known pairs, including padding, whitespace, and
 * input the decoder must refuse.
 */
#include "platform/formats/Base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Base64, EncodesWithPaddingAndDecodesWhatItEncoded) {
    // The lengths cover each padding case: one byte gives two characters and "==", two bytes give
    // three and "=", and three bytes need no padding.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, ""},
        {{'M'}, "TQ=="},
        {{'M', 'a'}, "TWE="},
        {{'M', 'a', 'n'}, "TWFu"},
        {{0xFF, 0x00, 0xFE, 0x01}, "/wD+AQ=="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(platform::base64Encoded(bytes), text);
        EXPECT_EQ(platform::base64Decoded(text), bytes) << text;
    }
}

TEST(Base64, DecodingSkipsWhiteSpaceAndRefusesAnythingElse) {
    const std::vector<std::pair<std::string, std::optional<Bytes>>> cases = {
        {"\n\tAAH+\r\n /w==\n", Bytes{0x00, 0x01, 0xFE, 0xFF}},
        {"TWE", Bytes{'M', 'a'}},  // padding may be left out
        {"TQ==TQ==", std::nullopt},  // nothing after the padding
        {"TW-E", std::nullopt},      // the URL-safe alphabet is not this one
        {std::string("TW\0E", 4), std::nullopt},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(platform::base64Decoded(text), bytes) << text;
}

}  // namespace
