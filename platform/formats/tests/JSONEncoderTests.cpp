/*
 * Encodes one sample through a keyed container and checks the exact JSON text. Keys come out in
 * call order by default and in lexicographic order once sortedKeys is set. An empty optional
 * becomes null, Data becomes padded Base64, and 64-bit extremes are printed digit for digit.
 * Pretty printing indents by two spaces. An infinite double, which has no JSON form, throws
 * EncodingError.
 */
#include "platform/formats/JSONEncoder.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::JSONEncoder;

struct Sample {
    std::optional<std::string> missing;
    platform::Data bytes;
    double real = 0;
    void encode(platform::Encoder& encoder) const {
        auto container = encoder.container();
        container.encode(missing, "z");
        container.encode(bytes, "b");
        container.encode(real, "a");
        // The largest uint64 must come out as all twenty digits, so the value cannot pass through
        // a double on the way.
        container.encode(std::uint64_t{18446744073709551615ULL}, "big");
        container.encode(std::int64_t{-3}, "negative");
        container.encode(platform::Date(1.5), "date");
    }
};

std::string text(const platform::Data& data) {
    return std::string(data.bytes().begin(), data.bytes().end());
}

TEST(JSONEncoderTest, WritesValuesInOrderOrSorted) {
    const Sample sample{std::nullopt, platform::Data{'M', 'a', 'n', 'y'}, 0.5};
    JSONEncoder encoder;
    EXPECT_EQ(text(encoder.encode(sample)),
              "{\"z\":null,\"b\":\"TWFueQ==\",\"a\":0.5,\"big\":18446744073709551615,"
              "\"negative\":-3,\"date\":1.5}");
    encoder.outputFormatting.sortedKeys = true;
    EXPECT_EQ(text(encoder.encode(sample)),
              "{\"a\":0.5,\"b\":\"TWFueQ==\",\"big\":18446744073709551615,\"date\":1.5,"
              "\"negative\":-3,\"z\":null}");
    // sortedKeys stays set, and pretty printing puts each array element on its own line, indented
    // two spaces.
    encoder.outputFormatting.prettyPrinted = true;
    EXPECT_EQ(text(encoder.encode(std::vector<bool>{true})), "[\n  true\n]");

    // Inputs of 0, 1, 2 and 3 bytes give no padding, two '=', one '=' and none. The last input
    // holds bytes above 0x7F, so the '/' and '+' digits are covered.
    const std::vector<std::pair<platform::Data, std::string>> base64 = {
        {{}, "\"\""},
        {{'M'}, "\"TQ==\""},
        {{'M', 'a'}, "\"TWE=\""},
        {{0xFF, 0x00, 0xFE}, "\"/wD+\""},
    };
    for (const auto& [bytes, expected] : base64) {
        EXPECT_EQ(text(JSONEncoder{}.encode(bytes)), expected);
    }
    EXPECT_THROW(JSONEncoder{}.encode(std::numeric_limits<double>::infinity()),
                 platform::EncodingError);
}

}  // namespace
