#include "Corvalo/FloatingPointBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(FloatingPointBits, PatternsAndCountsOfKnownValues) {
    EXPECT_EQ(corvalo::bitPattern(1.0), 0x3FF0000000000000ULL);
    EXPECT_EQ(corvalo::nonzeroBitCount(1.0), 10);
    EXPECT_EQ(corvalo::leadingZeroBitCount(1.0), 2);
    static_assert(std::endian::native == std::endian::little);
    EXPECT_EQ(corvalo::bigEndian(1.0), 0xF03FULL);
    EXPECT_EQ(corvalo::littleEndian(1.0), corvalo::bitPattern(1.0));
    EXPECT_EQ(corvalo::byteSwapped(1.0), 0xF03FULL);

    EXPECT_EQ(corvalo::bitPattern(-0.0f), 0x80000000u);
    EXPECT_EQ(corvalo::leadingZeroBitCount(-0.0f), 0);
    EXPECT_EQ(corvalo::nonzeroBitCount(-0.0f), 1);
    EXPECT_EQ(corvalo::bitPattern(0.0f), 0u);
    EXPECT_EQ(corvalo::leadingZeroBitCount(0.0f), 32);
    EXPECT_EQ(corvalo::nonzeroBitCount(0.0f), 0);

    // NaN payloads come through unchanged.
    const auto payload = std::bit_cast<double>(0x7FF8000000000123ULL);
    EXPECT_EQ(corvalo::bitPattern(payload), 0x7FF8000000000123ULL);
#ifdef __FLT16_MANT_DIG__
    static_assert(std::is_same_v<corvalo::BitRepresentation<_Float16>, std::uint16_t>);
    EXPECT_EQ(corvalo::bitPattern(static_cast<_Float16>(1.0f)), 0x3C00);
    EXPECT_EQ(corvalo::bigEndian(static_cast<_Float16>(1.0f)), 0x003C);
#endif
}

TEST(FloatingPointBits, ByteSwappingTwiceGivesThePatternBack) {
    for (double value : {1.0, -2.5, 1e-300, std::numeric_limits<double>::infinity()}) {
        const auto swapped = corvalo::byteSwapped(value);
        EXPECT_EQ(corvalo::byteSwapped(std::bit_cast<double>(swapped)), corvalo::bitPattern(value));
    }
    const auto swapped = corvalo::byteSwapped(3.5f);
    EXPECT_EQ(corvalo::byteSwapped(std::bit_cast<float>(swapped)), corvalo::bitPattern(3.5f));
}

TEST(FloatingPointBits, WithinToleranceIsInclusiveAndFalseForNaN) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, other, tolerance;
        bool within;
    };
    const Case cases[] = {
        {1.0, 1.1, 0.1, false},  // |1.0 - 1.1| is slightly above 0.1 in doubles
        {1.0, 1.1, 0.11, true}, {5, 5, 0, true},
        {5, 6, 0.5, false},     {5, 6, 1, true},
        {6, 5, 1, true},        {nan, 1, inf, false},
        {1, nan, inf, false},   {1, 1, nan, false},
        {inf, inf, inf, false}, {-inf, -inf, 1e308, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvalo::isWithinTolerance(c.value, c.other, c.tolerance), c.within)
            << c.value << " vs " << c.other << " within " << c.tolerance;
    }
    // The difference is taken in the type's own precision.
    EXPECT_TRUE(corvalo::isWithinTolerance(1.0f, 1.1f, 0.1f) ==
                (static_cast<float>(1.1f - 1.0f) <= 0.1f));
}

}  // namespace
