#include "Curvatel/PointOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using curvatel::CGPoint;
using curvatel::CGVector;

const double infinity = std::numeric_limits<double>::infinity();

TEST(PointOperations, DistanceIsSymmetricAndOverflowsToInfinity) {
    struct Case {
        CGPoint a;
        CGPoint b;
        double distance;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, 0.0},
        {{0, 0}, {3, 4}, 5.0},
        {{-1, -1}, {2, 3}, 5.0},
        {{0, 0}, {1e200, 0}, infinity},     // squares overflow; no rescaling
        {{-1e200, 0}, {1e200, 0}, infinity},
        {{0, 0}, {1e-200, 0}, 0.0},    // squares underflow likewise
        {{0, 0}, {infinity, 0}, infinity},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curvatel::distance(c.a, c.b), c.distance);
        EXPECT_EQ(curvatel::distance(c.b, c.a), c.distance);
    }
    EXPECT_TRUE(std::isnan(curvatel::distance({0, 0}, {std::nan(""), 0})));
}

TEST(PointOperations, DistanceTestsCompareSquares) {
    EXPECT_TRUE(curvatel::distanceIsWithin({0, 0}, {3, 4}, 5));
    EXPECT_TRUE(curvatel::distanceIsWithin({0, 0}, {3, 4}, -5));
    EXPECT_FALSE(curvatel::distanceIsWithin({0, 0}, {3, 4}, 4.999));
    EXPECT_FALSE(curvatel::distanceIs({0, 0}, {10, 0}, 10.0001, 0.001));
    EXPECT_TRUE(curvatel::distanceIs({0, 0}, {10, 0}, 10.0001, 0.01));
}

TEST(PointOperations, FacingVectorAndInterpolation) {
    const CGVector same = curvatel::vectorFacing({2, 3}, {2, 3}, true);
    EXPECT_TRUE(std::isnan(same.dx) && std::isnan(same.dy));
    EXPECT_EQ(curvatel::vectorFacing({2, 3}, {2, 3}, false), (CGVector{0, 0}));
    EXPECT_EQ(curvatel::vectorFacing({1, 1}, {4, 5}, true), (CGVector{3 * 0.2, 4 * 0.2}));

    const CGPoint a{0, 0};
    const CGPoint b{10, 20};
    EXPECT_EQ(curvatel::interpolation(a, b, 1.5, true), b);
    EXPECT_EQ(curvatel::interpolation(a, b, 1.5, false), (CGPoint{15, 30}));
    EXPECT_EQ(curvatel::interpolation(a, b, std::nan(""), true), b);
    EXPECT_EQ(curvatel::interpolation(a, b, -1, true), a);
    EXPECT_EQ(curvatel::interpolation(a, b, 0.25, false), (CGPoint{2.5, 5}));
}

TEST(PointOperations, Stepping) {
    const CGPoint origin{0, 0};
    EXPECT_EQ(curvatel::steppedToward(origin, {10, 0}, 1, 2), (CGPoint{2, 0}));
    EXPECT_EQ(curvatel::steppedToward(origin, {1, 0}, 1, 2), (CGPoint{1, 0}));
    EXPECT_EQ(curvatel::steppedToward(origin, origin, 1, 2), origin);
    // A negative reach still arrives within |reach| and moves away beyond it.
    EXPECT_EQ(curvatel::steppedToward(origin, {1, 0}, 1, -2), (CGPoint{1, 0}));
    EXPECT_EQ(curvatel::steppedToward(origin, {10, 0}, 1, -2), (CGPoint{-2, 0}));

    CGPoint p{1, 1};
    curvatel::stepToward(p, {1, 11}, 0.5, 4);
    EXPECT_EQ(p, (CGPoint{1, 3}));
    curvatel::stepWithNormalizedVector(p, {3, 4}, 2, 0.5);  // used unnormalised
    EXPECT_EQ(p, (CGPoint{4, 7}));
    curvatel::stepWithVector(p, {1, -1}, 3);
    EXPECT_EQ(p, (CGPoint{7, 4}));
    EXPECT_EQ(curvatel::steppedWithVector(p, {1, 1}, 0.5), (CGPoint{7.5, 4.5}));
}

TEST(PointOperations, FrontAndBehindTests) {
    const CGVector east{1, 0};
    EXPECT_TRUE(curvatel::isBehind({-1, 0}, {0, 0}, east, 0));
    EXPECT_FALSE(curvatel::isInFront({-1, 0}, {0, 0}, east, 0));
    EXPECT_TRUE(curvatel::isInFront({1, 0}, {0, 0}, east, 0));
    // Square to the side: neither at latitude 0, both with a positive latitude.
    EXPECT_FALSE(curvatel::isBehind({0, 1}, {0, 0}, east, 0));
    EXPECT_FALSE(curvatel::isInFront({0, 1}, {0, 0}, east, 0));
    EXPECT_TRUE(curvatel::isBehind({0, 1}, {0, 0}, east, 0.1));
    EXPECT_TRUE(curvatel::isInFront({0, 1}, {0, 0}, east, 0.1));
    // NaN cosine: the point itself, or no facing direction.
    EXPECT_FALSE(curvatel::isBehind({0, 0}, {0, 0}, east, 1));
    EXPECT_FALSE(curvatel::isInFront({1, 0}, {0, 0}, {0, 0}, 1));
}

TEST(PointOperations, DescriptionAndHashing) {
    EXPECT_EQ(curvatel::description(CGPoint{1, 2.5}), "(1.0, 2.5)");
    EXPECT_EQ(curvatel::description(CGPoint{-0.0, 1e-05}), "(-0.0, 1e-05)");
    std::hash<CGPoint> hashPoint;
    EXPECT_EQ(hashPoint({0.0, -0.0}), hashPoint({-0.0, 0.0}));
    EXPECT_NE(hashPoint({1, 2}), hashPoint({2, 1}));
    std::hash<CGVector> hashVector;
    EXPECT_EQ(hashVector({-0.0, 3}), hashVector({0.0, 3}));
}

}  // namespace
