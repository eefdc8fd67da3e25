#include "Curvatel/LaneVector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using D2 = platform::SIMD2<double>;
using D3 = platform::SIMD3<double>;
using F2 = platform::SIMD2<float>;
using F3 = platform::SIMD3<float>;

TEST(LaneVector, DistancesLengthsAndTolerances) {
    const D2 a{0, 0};
    const D2 b{3, 4};
    EXPECT_EQ(curvatel::distance(a, b), 5.0);
    EXPECT_EQ(curvatel::distanceFast(a, b), 5.0);
    EXPECT_EQ(curvatel::distancePrecise(a, b), 5.0);
    EXPECT_EQ(curvatel::distanceSquared(a, b), 25.0);
    EXPECT_TRUE(curvatel::distanceIsWithin(a, b, 5.0));
    EXPECT_TRUE(curvatel::distanceIsWithin(a, b, -5.0));
    EXPECT_FALSE(curvatel::distanceIsWithin(a, b, 4.999));
    EXPECT_TRUE(curvatel::distanceIs(a, b, 5.001, 0.011));
    EXPECT_FALSE(curvatel::distanceIs(a, b, 5.001, 0.01));
    EXPECT_TRUE(curvatel::lengthIsWithin(b, 5.0));
    EXPECT_TRUE(curvatel::lengthIs(b, 5.0, 0.0));
    EXPECT_EQ(curvatel::length(D3{2, 3, 6}), 7.0);
    EXPECT_EQ(curvatel::lengthSquared(F3{1, 2, 2}), 9.0f);
    EXPECT_EQ(curvatel::lengthFast(F2{3, 4}), 5.0f);
}

TEST(LaneVector, DoubleNormalisationMultipliesByTheReciprocal) {
    const D2 expected{0.6000000000000001, 0.8};
    EXPECT_EQ(curvatel::normalized(D2{3, 4}), expected);
    EXPECT_EQ(curvatel::normalizedFast(D2{3, 4}), expected);
    EXPECT_EQ(curvatel::normalizedPrecise(D2{3, 4}), expected);
    D2 v{3, 4};
    curvatel::normalize(v);
    EXPECT_EQ(v, expected);
    const D2 zero = curvatel::normalized(D2{0, 0});
    EXPECT_TRUE(std::isnan(zero[0]) && std::isnan(zero[1]));
    EXPECT_EQ(curvatel::vectorFacing(D2{1, 1}, D2{4, 5}, false), (D2{3, 4}));
    EXPECT_EQ(curvatel::vectorFacing(D2{1, 1}, D2{4, 5}, true), expected);
}

TEST(LaneVector, FloatNormalisationRefinesTheEstimate) {
    for (const F3& v : {F3{3, 4, 0}, F3{1e-3f, 2e-3f, -5e-3f}, F3{1e6f, 1, 1}}) {
        EXPECT_NEAR(curvatel::length(curvatel::normalized(v)), 1.0f, 4e-7f);
        EXPECT_NEAR(curvatel::length(curvatel::normalizedFast(v)), 1.0f, 1e-4f);
        F3 w = v;
        curvatel::normalizeFast(w);
        EXPECT_EQ(w, curvatel::normalizedFast(v));
        w = v;
        curvatel::normalizePrecise(w);
        EXPECT_EQ(w, curvatel::normalizedPrecise(v));
    }
    const F2 zero = curvatel::normalizedFast(F2{0, 0});
    EXPECT_TRUE(std::isnan(zero[0]) && std::isnan(zero[1]));
}

TEST(LaneVector, Mixing) {
    const D3 a{0, 0, 0};
    const D3 b{10, 20, 30};
    EXPECT_EQ(curvatel::mixed(a, b, 0.5, false), (D3{5, 10, 15}));
    EXPECT_EQ(curvatel::mixed(a, b, 2.0, true), b);
    EXPECT_EQ(curvatel::mixed(a, b, 2.0, false), (D3{20, 40, 60}));
    EXPECT_EQ(curvatel::mixed(a, b, std::nan(""), true), b);
    EXPECT_EQ(curvatel::mixed(a, b, -1.0, true), a);
    D3 m = a;
    curvatel::mix(m, b, 0.5, true);
    EXPECT_EQ(m, (D3{5, 10, 15}));
}

TEST(LaneVector, RoundingAndClamping) {
    EXPECT_EQ(curvatel::rounded(D2{2.5, -2.5}), (D2{3, -3}));
    const D2 up = curvatel::ceil(D2{-0.5, 1.2});
    EXPECT_EQ(up, (D2{0, 2}));
    EXPECT_TRUE(std::signbit(up[0]));
    EXPECT_EQ(curvatel::floor(D2{-0.5, 1.2}), (D2{-1, 1}));
    EXPECT_EQ(curvatel::cubeRoot(D2{27, -8}), (D2{3, -2}));
    EXPECT_EQ(curvatel::inverted(F2{1, -2}), (F2{-1, 2}));

    const curvatel::ClosedRange<double> unit(0, 1);
    EXPECT_EQ(curvatel::clamped(D2{-2, std::nan("")}, unit), (D2{0, 0}));
    EXPECT_EQ(curvatel::clamped(D2{0.5, 7}, unit), (D2{0.5, 1}));
    EXPECT_EQ(curvatel::clamped(F3{-1, 0.25f, 3}, curvatel::ClosedRange<float>(0, 1)),
              (F3{0, 0.25f, 1}));
}

}  // namespace
