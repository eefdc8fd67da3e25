#include "platform/values/Geometry.h"

#include <gtest/gtest.h>

namespace {

using platform::CGRect;

TEST(Geometry, RectAccessorsReadTheStandardizedRectangle) {
    const CGRect negativeWidth{{10, 20}, {-10, 30}};
    EXPECT_EQ(negativeWidth.minX(), 0);
    EXPECT_EQ(negativeWidth.midX(), 5);
    EXPECT_EQ(negativeWidth.maxX(), 10);
    EXPECT_EQ(negativeWidth.minY(), 20);
    EXPECT_EQ(negativeWidth.midY(), 35);
    EXPECT_EQ(negativeWidth.maxY(), 50);
    EXPECT_EQ(negativeWidth.width(), 10);
    EXPECT_EQ(negativeWidth.standardized(), (CGRect{{0, 20}, {10, 30}}));

    const CGRect negativeHeight{{1, 2}, {4, -2}};
    EXPECT_EQ(negativeHeight.standardized(), (CGRect{{1, 0}, {4, 2}}));
    EXPECT_EQ(negativeHeight.maxY(), 2);
}

TEST(Geometry, EqualityIsExact) {
    EXPECT_EQ((platform::CGPoint{0.0, 1.0}), (platform::CGPoint{-0.0, 1.0}));
    EXPECT_NE((platform::CGPoint{0.1 + 0.2, 0}), (platform::CGPoint{0.3, 0}));
}

}  // namespace
