#include "Curvatel/TwoIndexVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using curvatel::CGPoint;
using curvatel::CGSize;
using curvatel::CGVector;

TEST(TwoIndexVector, OperatorsMixTheFamilyAndKeepTheLeftType) {
    const CGPoint p{1, 2};
    const CGSize s{3, 4};
    const CGVector v{0.5, 8};

    const CGPoint sum = p + s;
    EXPECT_EQ(sum, (CGPoint{4, 6}));
    const CGSize quotient = s / p;
    EXPECT_EQ(quotient, (CGSize{3, 2}));
    EXPECT_EQ(v - p, (CGVector{-0.5, 6}));
    EXPECT_EQ(p * v, (CGPoint{0.5, 16}));
    EXPECT_EQ(p * 2, (CGPoint{2, 4}));
    EXPECT_EQ(s - 1.0, (CGSize{2, 3}));
    EXPECT_EQ(-p, (CGPoint{-1, -2}));
    EXPECT_EQ(curvatel::negate(v), (CGVector{-0.5, -8}));
    EXPECT_EQ(curvatel::abs(CGPoint{-1.5, 2}), (CGPoint{1.5, 2}));

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(p / 0.0, (CGPoint{inf, inf}));
}

TEST(TwoIndexVector, CompoundAssignmentChangesOnlyTheLeftOperand) {
    CGPoint p{1, 2};
    const CGSize s{3, 4};
    p += s;
    p *= 2.0;
    p -= CGVector{1, 1};
    p /= CGPoint{7, 11};
    EXPECT_EQ(p, (CGPoint{1, 1}));
    EXPECT_EQ(s, (CGSize{3, 4}));
}

TEST(TwoIndexVector, LaneViewsReadAndWrite) {
    CGPoint p{1, 2};
    EXPECT_EQ(curvatel::simd(p), (platform::SIMD2<double>{1, 2}));
    EXPECT_EQ(curvatel::simd3xy(p), (platform::SIMD3<double>{1, 2, 0}));
    EXPECT_EQ(curvatel::simd3xz(p), (platform::SIMD3<double>{1, 0, 2}));

    curvatel::setSimd3xz(p, {5, 6, 7});
    EXPECT_EQ(p, (CGPoint{5, 7}));
    curvatel::setSimd3xy(p, {8, 9, 10});
    EXPECT_EQ(p, (CGPoint{8, 9}));
    CGSize s{};
    curvatel::setSimd(s, {3, 4});
    EXPECT_EQ(s, (CGSize{3, 4}));

    EXPECT_EQ(curvatel::point(s), (CGPoint{3, 4}));
    EXPECT_EQ(curvatel::vector(s), (CGVector{3, 4}));
    EXPECT_EQ(curvatel::size(CGVector{5, 6}), (CGSize{5, 6}));
}

TEST(TwoIndexVector, FromScalarConvertsAnyBinaryNumber) {
    EXPECT_EQ(curvatel::fromScalar<CGPoint>(3), (CGPoint{3.0, 3.0}));
    EXPECT_EQ(curvatel::fromScalar<CGSize>(std::uint8_t{200}), (CGSize{200, 200}));
    EXPECT_EQ(curvatel::fromScalar<CGVector>(0.1f), (CGVector{double(0.1f), double(0.1f)}));
    // 2^53 + 1 rounds to the nearest double.
    EXPECT_EQ(curvatel::fromScalar<CGPoint>(std::int64_t{9007199254740993}).x,
              9007199254740992.0);
#if defined(CURVATEL_HAS_FLOAT16)
    EXPECT_EQ(curvatel::fromScalar<CGPoint>(static_cast<curvatel::Float16>(0.5f)),
              (CGPoint{0.5, 0.5}));
#endif
}

}  // namespace
