#include "Curvatel/ScalarOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using curvatel::ClosedRange;

TEST(ScalarOperations, ClampedTakesTheUpperBoundFirst) {
    const ClosedRange<int> small(0, 5);
    EXPECT_EQ(curvatel::clamped(7, small), 5);
    EXPECT_EQ(curvatel::clamped(-1, small), 0);
    EXPECT_EQ(curvatel::clipped(3, small), 3);
    EXPECT_EQ(curvatel::clamped(std::uint16_t{300}, ClosedRange<std::uint16_t>(0, 255)), 255);
    const ClosedRange<double> unit(0, 1);
    EXPECT_EQ(curvatel::clamped(std::nan(""), unit), 0.0);
    EXPECT_EQ(curvatel::clamped(1.0, unit), 1.0);
}

TEST(ScalarOperations, InterpolatedAndLinearPoint) {
    const ClosedRange<double> r(10, 20);
    const double nan = std::nan("");
    EXPECT_EQ(curvatel::interpolated(r, 0.25, true), 12.5);
    EXPECT_EQ(curvatel::interpolated(r, 1.5, true), 20.0);
    EXPECT_EQ(curvatel::interpolated(r, 1.5, false), 25.0);
    EXPECT_EQ(curvatel::interpolated(r, -1.0, true), 10.0);
    EXPECT_EQ(curvatel::interpolated(r, nan, true), 20.0);

    EXPECT_EQ(curvatel::linearPoint(r, 12.5, true), 0.25);
    EXPECT_EQ(curvatel::linearPoint(r, 25.0, true), 1.0);
    EXPECT_EQ(curvatel::linearPoint(r, 25.0, false), 1.5);
    EXPECT_EQ(curvatel::linearPoint(r, 5.0, true), 0.0);
    EXPECT_EQ(curvatel::linearPoint(r, 5.0, false), -0.5);

    const ClosedRange<double> point(10, 10);
    EXPECT_EQ(curvatel::linearPoint(point, 11.0, false), std::numeric_limits<double>::infinity());
    EXPECT_EQ(curvatel::linearPoint(point, 11.0, true), 1.0);
    EXPECT_TRUE(std::isnan(curvatel::linearPoint(point, 10.0, false)));
    EXPECT_TRUE(std::isnan(curvatel::linearPoint(point, 10.0, true)));

    EXPECT_EQ(curvatel::interpolated(ClosedRange<float>(0, 2), 0.5f, false), 1.0f);
}

TEST(ScalarOperations, OffsetKeepsTheRangeValid) {
    EXPECT_EQ(curvatel::offset(ClosedRange<int>(1, 3), 2), ClosedRange<int>(3, 5));
    EXPECT_EQ(curvatel::offset(ClosedRange<double>(-1.5, 0.5), 0.5), ClosedRange<double>(-1, 1));

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(curvatel::offset(ClosedRange<double>(0, inf), -inf), curvatel::InvalidRangeError);
    EXPECT_THROW(curvatel::offset(ClosedRange<std::int8_t>(0, 100), std::int8_t{100}),
                 curvatel::InvalidRangeError);
    EXPECT_THROW(ClosedRange<double>(2, 1), curvatel::InvalidRangeError);
    EXPECT_THROW(ClosedRange<double>(std::nan(""), 1), curvatel::InvalidRangeError);
}

TEST(ScalarOperations, ConversionsAndFactors) {
    EXPECT_EQ(curvatel::degToRadFactor.load(), 0.017453292519943295);
    EXPECT_EQ(curvatel::radToDegFactor.load(), 57.29577951308232);
    EXPECT_EQ(curvatel::toFloat(0.1), 0.1f);
    EXPECT_EQ(curvatel::toDouble(0.1f), static_cast<double>(0.1f));
    EXPECT_EQ(curvatel::toCGFloat(2.5f), 2.5);
    EXPECT_TRUE(std::isnan(curvatel::toDouble(std::nanf(""))));
    EXPECT_EQ(curvatel::toFloat(1e300), std::numeric_limits<float>::infinity());
#if defined(CURVATEL_HAS_FLOAT16)
    EXPECT_TRUE(std::isinf(static_cast<double>(curvatel::toFloat16(70000.0))));
    EXPECT_EQ(static_cast<double>(curvatel::toFloat16(0.5f)), 0.5);
#endif
}

}  // namespace
