#include "platform/values/Simd.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using platform::SIMD2;
using platform::SIMD3;

TEST(Simd, LaneWiseArithmetic) {
    const SIMD3<double> a{1, 2, 3};
    const SIMD3<double> b{4, 6, 8};
    EXPECT_EQ(a + b, (SIMD3<double>{5, 8, 11}));
    EXPECT_EQ(b - a, (SIMD3<double>{3, 4, 5}));
    EXPECT_EQ(a * b, (SIMD3<double>{4, 12, 24}));
    EXPECT_EQ(b / a, (SIMD3<double>{4, 3, 8.0 / 3.0}));
    EXPECT_EQ(a * 2.0, (SIMD3<double>{2, 4, 6}));
    EXPECT_EQ(b / 2.0, (SIMD3<double>{2, 3, 4}));
    EXPECT_EQ(-a, (SIMD3<double>{-1, -2, -3}));
    EXPECT_NE((SIMD2<float>{std::nanf(""), 0}), (SIMD2<float>{std::nanf(""), 0}));
}

TEST(Simd, ReciprocalSquareRootEstimate) {
    for (float s : {1.0f, 2.0f, 25.0f, 1e-6f, 3e7f}) {
        const float exact = 1.0f / std::sqrt(s);
        EXPECT_NEAR(platform::rsqrtEstimate(s), exact, exact * 1e-3f) << s;
    }
    EXPECT_TRUE(std::isinf(platform::rsqrtEstimate(0.0f)));
    EXPECT_TRUE(std::isnan(platform::rsqrtEstimate(-1.0f)));
}

}  // namespace
