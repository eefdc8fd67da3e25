#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Curvatel/Segment.h"

namespace {

using curvatel::CGPoint;
using curvatel::CubicCurve;
using curvatel::QuadCurve;
using curvatel::Segment;

const double nan = std::nan("");
const double inf = std::numeric_limits<double>::infinity();

// Restores the process-wide threshold after a test changes it.
class CurveThreshold : public testing::Test {
protected:
    void TearDown() override { Segment::lengthThreshold = 0.01; }
};

TEST(CurveSegments, WorkedLengthsBitForBit) {
    const QuadCurve arch(CGPoint{0, 0}, {1, 1}, {2, 0});
    const CubicCurve hump(CGPoint{0, 0}, {0, 1}, {1, 1}, {1, 0});
    const CubicCurve straight(CGPoint{0, 0}, {1, 0}, {2, 0}, {3, 0});
    struct Case {
        double length;
        double expected;
    };
    const Case cases[] = {
        {arch.length(), 2.302958588170429},
        {arch.calculateQuadraticCurveLengthAdaptive(1.0), 2.414213562373095},
        {hump.length(), 2.012316112808721},
        {hump.calculateCubicCurveLengthAdaptive(1.0), 2.2071067811865475},
        {straight.length(), 3.0},
        {QuadCurve(CGPoint{2, 2}, {2, 2}, {2, 2}).length(), 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.length, c.expected);
    }
}

// A very large curve is measured as finely as its size needs: measured whole or in two
// halves it has one length, to within the threshold, and that length is close to its arc
// (polygons flat to the threshold in squared length run a little over the arc).
TEST(CurveSegments, VeryLargeCurvesAreMeasuredToTheThreshold) {
    constexpr double scale = 1e10;
    // The arc length of (0,0) (1,1) (2,0): (2 sqrt 8 + 4 ln(1 + sqrt 2)) / 4.
    const double unitArc = (2 * std::sqrt(8.0) + 4 * std::log(1 + std::sqrt(2.0))) / 4;
    const QuadCurve arch(CGPoint{0, 0}, {scale, scale}, {2 * scale, 0});
    const auto [first, second] = arch.split(0.5);
    const double length = arch.length();
    EXPECT_NEAR(length, first.length() + second.length(), Segment::lengthThreshold.load());
    EXPECT_NEAR(length, unitArc * scale, 0.1);
}

TEST(CurveSegments, WorkedPointsAlongTheArc) {
    struct Case {
        std::optional<CGPoint> point;
        CGPoint expected;
    };
    const Case cases[] = {
        {QuadCurve(CGPoint{0, 0}, {1, 1}, {2, 0}).percentAlongCurve(0.5), {1.0, 0.5}},
        {CubicCurve(CGPoint{0, 0}, {0, 1}, {1, 1}, {1, 0}).percentAlongCurve(0.5), {0.5, 0.75}},
        {CubicCurve(CGPoint{0, 0}, {1, 0}, {2, 0}, {3, 0}).percentAlongCurve(0.5), {1.5, 0}},
        {CubicCurve(CGPoint{0, 0}, {1, 0}, {2, 0}, {3, 0}).percentAlongCurve(0.25), {0.75, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.point, c.expected);
    }
}

TEST(CurveSegments, FractionLimitsAndDegenerateCurves) {
    const QuadCurve arch(CGPoint{0, 0}, {1, 1}, {2, 0});
    EXPECT_EQ(arch.percentAlongCurve(-1), (CGPoint{0, 0}));
    EXPECT_EQ(arch.percentAlongCurve(nan), (CGPoint{0, 0}));
    EXPECT_EQ(arch.percentAlongCurve(1.5), (CGPoint{2, 0}));
    const CubicCurve dot(CGPoint{1, 1}, {1, 1}, {1, 1}, {1, 1});
    EXPECT_EQ(dot.percentAlongCurve(0.3), (CGPoint{1, 1}));

    const QuadCurve loose(std::nullopt, {1, 1}, {2, 0});
    EXPECT_FALSE(loose.percentAlongCurve(0).has_value());
    EXPECT_EQ(loose.length(), arch.length());
    EXPECT_EQ(loose.split(0.5).first, arch.split(0.5).first);
    EXPECT_EQ(loose.description(), "QuadCurve - (1.0, 1.0), (2.0, 0.0)");
}

TEST(CurveSegments, SplitClampsAndAlwaysGivesAStart) {
    const CubicCurve hump(std::nullopt, {0, 1}, {1, 1}, {1, 0});
    const CubicCurve anchored(CGPoint{0, 0}, {0, 1}, {1, 1}, {1, 0});
    EXPECT_EQ(hump.split(2), hump.split(1));
    EXPECT_EQ(hump.split(2).first, anchored);
    EXPECT_EQ(hump.split(2).second, CubicCurve(CGPoint{1, 0}, {1, 0}, {1, 0}, {1, 0}));
    EXPECT_EQ(hump.split(-1), hump.split(0));
    EXPECT_EQ(hump.split(nan), hump.split(0));
    EXPECT_EQ(hump.split(0.5).first, CubicCurve(CGPoint{0, 0}, {0, 0.5}, {0.25, 0.75}, {0.5, 0.75}));
    EXPECT_EQ(hump.split(0.5).second, CubicCurve(CGPoint{0.5, 0.75}, {0.75, 0.75}, {1, 0.5}, {1, 0}));

    const QuadCurve arch(CGPoint{0, 0}, {1, 1}, {2, 0});
    EXPECT_EQ(arch.split(0.5).first, QuadCurve(CGPoint{0, 0}, {0.5, 0.5}, {1, 0.5}));
    EXPECT_EQ(arch.split(0.5).second, QuadCurve(CGPoint{1, 0.5}, {1.5, 0.5}, {2, 0}));
}

TEST(CurveSegments, Texts) {
    const QuadCurve quad(CGPoint{0, 0}, {1, 2}, {3, 4});
    EXPECT_EQ(quad.svgString(), "Q1.0,2.0 3.0,4.0");
    EXPECT_EQ(quad.description(), "QuadCurve - (0.0, 0.0), (1.0, 2.0), (3.0, 4.0)");
    EXPECT_EQ(quad.debugDescription(), quad.description());
    EXPECT_EQ(QuadCurve(std::nullopt, {1, 2}, {3.5, 4}).svgString(), "Q1.0,2.0 3.5,4.0");

    const CubicCurve cubic(CGPoint{0, 0}, {1, 1}, {2, 1}, {3, 0});
    EXPECT_EQ(cubic.svgString(), "C1.0,1.0 2.0,1.0 3.0,0.0");
    EXPECT_EQ(cubic.description(), "CubicCurve - (0.0, 0.0), (1.0, 1.0), (2.0, 1.0), (3.0, 0.0)");
    EXPECT_EQ(Segment::addCurveTo(cubic).description(),
              "Segment.CubicCurve - (0.0, 0.0), (1.0, 1.0), (2.0, 1.0), (3.0, 0.0)");
}

// Inputs for which plain subdivision would never finish: each must end with a length and
// a point (or absence) rather than loop or exhaust the stack.
TEST_F(CurveThreshold, LengthAndPointEndForEveryThresholdAndCoordinate) {
    const QuadCurve arch(CGPoint{0, 0}, {1, 1}, {2, 0});
    const CubicCurve hump(CGPoint{0, 0}, {0, 1}, {1, 1}, {1, 0});
    for (double threshold : {0.0, -1.0, nan, 5e-324}) {
        Segment::lengthThreshold = threshold;
        const double archLength = arch.length();
        EXPECT_GT(archLength, 2.2955) << threshold;  // converges on the true arc length
        EXPECT_LT(archLength, 2.2959) << threshold;
        EXPECT_NEAR(hump.calculateCubicCurveLengthAdaptive(threshold), 2.0, 0.001);
        const auto mid = arch.percentAlongCurve(0.5);
        ASSERT_TRUE(mid.has_value()) << threshold;
        EXPECT_NEAR(mid->x, 1.0, 1e-5);
        EXPECT_NEAR(mid->y, 0.5, 1e-5);
    }

    Segment::lengthThreshold = 0.01;
    const QuadCurve infinite(CGPoint{0, 0}, {inf, 1}, {2, 0});
    EXPECT_EQ(infinite.length(), inf);
    EXPECT_TRUE(std::isnan(QuadCurve(CGPoint{0, 0}, {nan, 1}, {2, 0}).length()));
    EXPECT_EQ(CubicCurve(CGPoint{inf, 0}, {0, 1}, {1, 1}, {-inf, 0}).length(), inf);
    // Quarters with NaN lengths answer with the end point.
    EXPECT_EQ(infinite.percentAlongCurve(0.5), (CGPoint{2, 0}));
    EXPECT_EQ(QuadCurve(CGPoint{0, 0}, {nan, 1}, {2, 0}).percentAlongCurve(0.5), (CGPoint{2, 0}));

    // Coordinates whose squares overflow still measure, as an infinite length.
    EXPECT_EQ(QuadCurve(CGPoint{0, 0}, {1e200, 1e200}, {2e200, 0}).length(), inf);
}

}  // namespace
