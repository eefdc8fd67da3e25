#include "platform/values/Decimal.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace platform {
namespace {

TEST(Decimal, TextIsTheShortestPlainFormOfTheValue) {
    struct Case {
        std::string input;
        std::optional<std::string> text;  // absent: refused
    };
    const Case cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"000.000", "0"},
        {"1.50", "1.5"},
        {"-1.5", "-1.5"},
        {"+42", "42"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0.001", "0.001"},
        {"1e3", "1000"},
        {"1200", "1200"},
        {"12E-4", "0.0012"},
        {"123.456e1", "1234.56"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"123456789012345678901234567890123456789", std::nullopt},  // 39 digits
        {"1e127", "1" + std::string(127, '0')},
        {"1e128", std::nullopt},
        {"1e-128", "0." + std::string(127, '0') + "1"},
        {"1e-129", std::nullopt},
        {"0e999999999999", "0"},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"NaN", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto value = Decimal::fromString(c.input);
        ASSERT_EQ(value.has_value(), c.text.has_value());
        if (value) {
            EXPECT_EQ(value->description(), *c.text);
        }
    }
}

TEST(Decimal, EqualValuesAreEqualWhateverTheirSpelling) {
    EXPECT_EQ(Decimal::fromString("1.50"), Decimal::fromString("15e-1"));
    EXPECT_EQ(Decimal::fromString("-0.0"), Decimal());
    EXPECT_EQ(Decimal::fromString("100"), Decimal(100));
    EXPECT_NE(Decimal::fromString("-1"), Decimal(1));
    EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()).description(),
              "-9223372036854775808");
    EXPECT_EQ(Decimal(-250).description(), "-250");
    EXPECT_EQ(Decimal::notANumber().description(), "NaN");
    EXPECT_TRUE(Decimal::notANumber().isNaN());
}

}  // namespace
}  // namespace platform
