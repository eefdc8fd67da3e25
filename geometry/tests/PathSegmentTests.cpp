#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "Curvatel/PathSegments.h"

namespace {

using curvatel::CGPoint;
using curvatel::CloseSegment;
using curvatel::CubicCurve;
using curvatel::LineSegment;
using curvatel::MoveSegment;
using curvatel::QuadCurve;
using curvatel::Segment;
using platform::CGPath;

CGPath square() {
    CGPath path;
    path.moveTo({0, 0});
    path.addLineTo({10, 0});
    path.addLineTo({10, 10});
    path.closeSubpath();
    return path;
}

TEST(PathSegments, EachSegmentStartsWhereThePreviousEnded) {
    const std::vector<Segment> expected{
        Segment::moveTo(MoveSegment(std::nullopt, {0, 0})),
        Segment::addLineTo(LineSegment(CGPoint{0, 0}, {10, 0})),
        Segment::addLineTo(LineSegment(CGPoint{10, 0}, {10, 10})),
        Segment::close(CloseSegment(CGPoint{10, 10}, {0, 0})),
    };
    EXPECT_EQ(curvatel::segments(square()), expected);
    EXPECT_EQ(curvatel::length(square()), 20.0);
    EXPECT_EQ(curvatel::svgString(square()), "M0.0,0.0 L10.0,0.0 L10.0,10.0 z");

    CGPath curves;
    curves.moveTo({1, 1});
    curves.addQuadCurveTo({2, 2}, {3, 1});
    curves.addCurveTo({4, 0}, {5, 0}, {6, 1});
    const std::vector<Segment> curveSegments{
        Segment::moveTo(MoveSegment(std::nullopt, {1, 1})),
        Segment::addQuadCurveTo(QuadCurve(CGPoint{1, 1}, {2, 2}, {3, 1})),
        Segment::addCurveTo(CubicCurve(CGPoint{3, 1}, {4, 0}, {5, 0}, {6, 1})),
    };
    EXPECT_EQ(curvatel::segments(curves), curveSegments);
    EXPECT_EQ(curvatel::svgString(curves), "M1.0,1.0 Q2.0,2.0 3.0,1.0 C4.0,0.0 5.0,0.0 6.0,1.0");
    EXPECT_EQ(curvatel::length(curves), curvatel::length(curveSegments));
}

TEST(PathSegments, SubpathStartsAndCloses) {
    // move A, line B, close, move D, line E, close: both closes end at A, because the
    // second subpath takes its start from the end of the first close.
    const CGPoint a{1, 1}, b{4, 1}, d{7, 7}, e{9, 7};
    CGPath path;
    path.moveTo(a);
    path.addLineTo(b);
    path.closeSubpath();
    path.moveTo(d);
    path.addLineTo(e);
    path.closeSubpath();
    const std::vector<Segment> expected{
        Segment::moveTo(MoveSegment(std::nullopt, a)),
        Segment::addLineTo(LineSegment(a, b)),
        Segment::close(CloseSegment(b, a)),
        Segment::moveTo(MoveSegment(a, d)),
        Segment::addLineTo(LineSegment(d, e)),
        Segment::close(CloseSegment(e, a)),
    };
    EXPECT_EQ(curvatel::segments(path), expected);

    CGPath lonelyClose;
    lonelyClose.closeSubpath();
    EXPECT_EQ(curvatel::segments(lonelyClose),
              std::vector<Segment>{Segment::close(CloseSegment(std::nullopt, {0, 0}))});
}

TEST(PathSegments, UnknownElementTypesArePrintedAndSkipped) {
    CGPath path;
    path.moveTo({0, 0});
    const CGPoint point[] = {{5, 5}};
    path.addElement(static_cast<platform::CGPathElementType>(7), point);
    path.addLineTo({3, 4});
    testing::internal::CaptureStdout();
    const auto list = curvatel::segments(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unknown path element type: CGPathElementType(rawValue: 7) 7\n");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], Segment::addLineTo(LineSegment(CGPoint{0, 0}, {3, 4})));
}

TEST(PathSegments, PercentAlongPath) {
    const CGPath path = square();
    struct Case {
        double fraction;
        std::optional<CGPoint> point;
    };
    const Case cases[] = {
        {0.25, CGPoint{5, 0}},  {0.5, CGPoint{10, 0}}, {1, CGPoint{10, 10}},
        {0, CGPoint{0, 0}},     {-3, CGPoint{0, 0}},   {std::nan(""), CGPoint{0, 0}},
        {7, CGPoint{10, 10}},   {0.75, CGPoint{10, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curvatel::percentAlongPath(path, c.fraction), c.point) << c.fraction;
    }

    const CGPath empty;
    EXPECT_TRUE(curvatel::segments(empty).empty());
    EXPECT_EQ(curvatel::length(empty), 0.0);
    EXPECT_EQ(curvatel::svgString(empty), "");
    EXPECT_EQ(curvatel::percentAlongPath(empty, 0.5), std::nullopt);

    CGPath onlyMove;
    onlyMove.moveTo({3, 4});
    for (double f : {0.0, 0.5, 1.0}) {
        EXPECT_EQ(curvatel::percentAlongPath(onlyMove, f), (CGPoint{3, 4}));
    }

    CGPath curve;
    curve.moveTo({0, 0});
    curve.addQuadCurveTo({1, 1}, {2, 0});
    EXPECT_EQ(curvatel::percentAlongPath(curve, 0.5), (CGPoint{1.0, 0.5}));
}

TEST(SegmentOperations, SplitIntoEqualPieces) {
    const LineSegment line(CGPoint{0, 0}, {8, 0});
    const std::vector<LineSegment> quarters{
        LineSegment(CGPoint{0, 0}, {2, 0}), LineSegment(CGPoint{2, 0}, {4, 0}),
        LineSegment(CGPoint{4, 0}, {6, 0}), LineSegment(CGPoint{6, 0}, {8, 0})};
    EXPECT_EQ(curvatel::splitIntoSegments(line, 4), quarters);
    for (std::int64_t n : {1, 0, -3}) {
        EXPECT_EQ(curvatel::splitIntoSegments(line, n), std::vector<LineSegment>{line});
    }

    const MoveSegment move(CGPoint{0, 0}, {3, 0});
    EXPECT_EQ(curvatel::splitIntoSegments(move, 3), std::vector<MoveSegment>{move});
    const auto unionPieces = curvatel::splitIntoSegments(Segment::moveTo(move), 3);
    ASSERT_EQ(unionPieces.size(), 3u);
    EXPECT_EQ(unionPieces[1], Segment::moveTo(MoveSegment(CGPoint{1, 0}, {2, 0})));

    const auto pairs = curvatel::lengthsOfSegmentCount(LineSegment(CGPoint{0, 0}, {6, 8}), 2);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].segment, LineSegment(CGPoint{0, 0}, {3, 4}));
    EXPECT_EQ(pairs[0].length, 5.0);
    EXPECT_EQ(pairs[1].segment, LineSegment(CGPoint{3, 4}, {6, 8}));
    EXPECT_EQ(pairs[1].length, 5.0);
}

TEST(SegmentOperations, PointAlongCurveAtAParameter) {
    const LineSegment line(CGPoint{0, 0}, {10, 0});
    EXPECT_EQ(curvatel::pointAlongCurve(line, 0.5), (CGPoint{5, 0}));
    EXPECT_EQ(curvatel::pointAlongCurve(line, 3), (CGPoint{10, 0}));
    const CloseSegment close(CGPoint{3, 4}, {0, 0});
    for (double t : {0.0, 0.5, 2.0}) {
        EXPECT_EQ(curvatel::pointAlongCurve(close, t), (CGPoint{0, 0}));
    }
    EXPECT_EQ(curvatel::pointAlongCurve(QuadCurve(CGPoint{0, 0}, {1, 1}, {2, 0}), 0.5),
              (CGPoint{1, 0.5}));
}

TEST(SegmentOperations, OffsetIsTheTranslation) {
    EXPECT_EQ(curvatel::offset(platform::CGAffineTransform{2, 0, 0, 2, 5, -7}), (CGPoint{5, -7}));
    EXPECT_EQ(curvatel::offset(platform::CGAffineTransform{}), (CGPoint{0, 0}));
}

}  // namespace
