#include <gtest/gtest.h>

#include <cmath>

#include "Curvatel/RectOperations.h"
#include "Curvatel/ScalarOperations.h"
#include "Curvatel/SizeOperations.h"
#include "Curvatel/VectorOperations.h"

namespace {

using curvatel::CGPoint;
using curvatel::CGRect;
using curvatel::CGSize;
using curvatel::CGVector;

TEST(SizeOperations, FitAndFill) {
    struct Case {
        CGSize size;
        CGSize box;
        CGSize fit;
        CGSize downToFit;
        CGSize fill;
        CGSize downToFill;
    };
    const Case cases[] = {
        {{200, 100}, {100, 100}, {100, 50}, {100, 50}, {200, 100}, {200, 100}},
        {{200, 100}, {50, 50}, {50, 25}, {50, 25}, {100, 50}, {100, 50}},
        {{50, 20}, {100, 100}, {100, 40}, {50, 20}, {250, 100}, {50, 20}},
        // Larger than the box in one dimension only: filling does not shrink it.
        {{200, 50}, {100, 100}, {100, 25}, {100, 25}, {400, 100}, {200, 50}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curvatel::scaledToFit(c.size, c.box), c.fit);
        EXPECT_EQ(curvatel::scaledDownToFit(c.size, c.box), c.downToFit);
        EXPECT_EQ(curvatel::scaledToFill(c.size, c.box), c.fill);
        EXPECT_EQ(curvatel::scaledDownToFill(c.size, c.box), c.downToFill);
    }
    // A NaN ratio (0 / 0) leaves the down forms unchanged.
    EXPECT_EQ(curvatel::scaledDownToFit({0, 0}, {0, 0}), (CGSize{0, 0}));
}

TEST(SizeOperations, PointsAndProportions) {
    const CGSize size{200, 100};
    EXPECT_EQ(curvatel::midPoint(size), (CGPoint{100, 50}));
    EXPECT_EQ(curvatel::normalPointToAbsolute(size, {0.5, 0.25}), (CGPoint{100, 25}));
    EXPECT_EQ(curvatel::absolutePointToNormal(size, {100, 25}), (CGPoint{0.5, 0.25}));
    EXPECT_TRUE(std::isinf(curvatel::absolutePointToNormal({0, 1}, {1, 1}).x));
    EXPECT_EQ(curvatel::aspectRatio({4, 0}), 0.0);
    EXPECT_EQ(curvatel::aspectRatio({4, -0.0}), 0.0);
    EXPECT_EQ(curvatel::aspectRatio({4, 2}), 2.0);
    EXPECT_EQ(curvatel::min(CGSize{3, 3}), 3);
    EXPECT_EQ(curvatel::max(CGSize{3, 3}), 3);
    EXPECT_EQ(curvatel::min(CGSize{5, 2}), 2);
    EXPECT_EQ(curvatel::max(CGSize{5, 2}), 5);
}

TEST(RectOperations, CornersOfTheStandardizedRectangle) {
    const CGRect rect{{10, 20}, {-10, 30}};
    EXPECT_EQ(curvatel::maxXY(rect), (CGPoint{10, 50}));
    EXPECT_EQ(curvatel::minXMaxY(rect), (CGPoint{0, 50}));
    EXPECT_EQ(curvatel::maxXMinY(rect), (CGPoint{10, 20}));
    EXPECT_EQ(curvatel::midPoint(rect), (CGPoint{5, 35}));
    EXPECT_EQ(curvatel::rectWithSize({3, 4}), (CGRect{{0, 0}, {3, 4}}));
    EXPECT_EQ(curvatel::rectWithScalars(0.1f, 2.0f),
              (CGRect{{double(0.1f), double(0.1f)}, {2, 2}}));
}

TEST(VectorOperations, DirectionAndSpeed) {
    EXPECT_EQ(curvatel::normalized(CGVector{0, 0}), (CGVector{0, 1}));
    EXPECT_EQ(curvatel::normalized(CGVector{3, 4}), (CGVector{3 * 0.2, 4 * 0.2}));
    EXPECT_EQ(curvatel::inverted(CGVector{3, -4}), (CGVector{-3, 4}));
    EXPECT_TRUE(curvatel::isNormal({0.6, 0.8}));
    EXPECT_FALSE(curvatel::isNormal({1, 1}));

    EXPECT_EQ(curvatel::speed({0, 0}), 0.0);
    EXPECT_EQ(curvatel::speed({-3, 4}), 5.0);
    CGVector v{3, 4};
    curvatel::setSpeed(v, 10);
    EXPECT_NEAR(v.dx, 6, 1e-12);
    EXPECT_NEAR(v.dy, 8, 1e-12);
    curvatel::setSpeed(v, -5);
    EXPECT_NEAR(v.dx, -3, 1e-12);
    EXPECT_NEAR(v.dy, -4, 1e-12);
    CGVector zero{0, 0};
    curvatel::setSpeed(zero, 10);
    EXPECT_EQ(zero, (CGVector{0, 0}));
}

TEST(VectorOperations, FromAngles) {
    const CGVector up = curvatel::vectorFromDegree(90);
    EXPECT_NEAR(up.dx, 6.1e-17, 1e-18);
    EXPECT_EQ(up.dy, 1.0);
    EXPECT_EQ(curvatel::vectorFromRadian(0), (CGVector{1, 0}));

    // The settable factor does not affect the conversion.
    const double saved = curvatel::degToRadFactor.load();
    curvatel::degToRadFactor = 1;
    EXPECT_EQ(curvatel::vectorFromDegree(90), up);
    curvatel::degToRadFactor = saved;
}

}  // namespace
