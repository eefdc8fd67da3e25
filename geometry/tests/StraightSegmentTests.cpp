#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "Curvatel/Segment.h"

namespace {

using curvatel::CGPoint;
using curvatel::CloseSegment;
using curvatel::LineSegment;
using curvatel::MoveSegment;
using curvatel::Segment;

TEST(StraightSegments, LineWithoutStartMeasuresFromOrigin) {
    const LineSegment line(std::nullopt, {3, 4});
    EXPECT_EQ(line.startPoint(), (CGPoint{0, 0}));
    EXPECT_EQ(line.length(), 5.0);
    EXPECT_EQ(line.svgString(), "L3.0,4.0");
    EXPECT_EQ(LineSegment(CGPoint{0, 0}, {1e200, 1e200}).length(), INFINITY);
}

TEST(StraightSegments, LineSplitClampsTheParameter) {
    const LineSegment line(CGPoint{0, 0}, {10, 0});
    struct Case {
        double t;
        CGPoint cut;
    };
    const Case cases[] = {
        {0.25, {2.5, 0}}, {-1, {0, 0}}, {2, {10, 0}}, {std::nan(""), {10, 0}}};
    for (const auto& c : cases) {
        const auto [first, second] = line.split(c.t);
        EXPECT_EQ(first, LineSegment(CGPoint{0, 0}, c.cut)) << c.t;
        EXPECT_EQ(second, LineSegment(c.cut, {10, 0})) << c.t;
    }

    const auto [first, second] = LineSegment(std::nullopt, {10, 0}).split(0.5);
    EXPECT_EQ(first, LineSegment(std::nullopt, {5, 0}));
    EXPECT_EQ(second, LineSegment(CGPoint{5, 0}, {10, 0}));
}

TEST(StraightSegments, MoveAndCloseAreZeroLengthWithoutPoints) {
    const MoveSegment move(CGPoint{1, 1}, {4, 5});
    const CloseSegment close(CGPoint{3, 4}, {0, 0});
    for (double f : {0.0, 0.5, 1.0, 1.5, std::nan("")}) {
        EXPECT_FALSE(move.percentAlongCurve(f).has_value());
        EXPECT_FALSE(close.percentAlongCurve(f).has_value());
    }
    EXPECT_EQ(move.length(), 0.0);
    EXPECT_EQ(close.length(), 0.0);
    EXPECT_EQ(LineSegment(CGPoint{0, 0}, {10, 0}).percentAlongCurve(1.5), (CGPoint{10, 0}));

    const auto [closeFirst, closeSecond] = close.split(0.3);
    EXPECT_EQ(closeFirst, close);
    EXPECT_EQ(closeSecond, CloseSegment(CGPoint{0, 0}, {0, 0}));

    const auto [moveFirst, moveSecond] = move.split(0.5);
    EXPECT_EQ(moveFirst, MoveSegment(CGPoint{1, 1}, {2.5, 3}));
    EXPECT_EQ(moveSecond, MoveSegment(CGPoint{2.5, 3}, {4, 5}));
}

TEST(StraightSegments, Texts) {
    struct Case {
        Segment segment;
        const char* description;
        const char* debugDescription;
        const char* svg;
    };
    const Case cases[] = {
        {Segment::addLineTo(LineSegment(CGPoint{0, 0}, {1, 2})),
         "Segment.LineSegment - (0.0, 0.0), (1.0, 2.0)",
         "Segment.LineSegment - (0.0, 0.0), (1.0, 2.0)", "L1.0,2.0"},
        {Segment::addLineTo(LineSegment(std::nullopt, {1, 2})), "Segment.LineSegment - (1.0, 2.0)",
         "Segment.LineSegment - (1.0, 2.0)", "L1.0,2.0"},
        {Segment::close(CloseSegment(CGPoint{3, 4}, {0, 0})), "Segment.CloseSegment",
         "Segment.CloseSegment - (3.0, 4.0), (0.0, 0.0)", "z"},
        {Segment::moveTo(MoveSegment(std::nullopt, {1, 2})), "Segment.MoveSegment - (1.0, 2.0)",
         "Segment.MoveSegment - (1.0, 2.0)", "M1.0,2.0"},
        {Segment::moveTo(MoveSegment(CGPoint{0.5, -3}, {1e-05, 10})),
         "Segment.MoveSegment - (0.5, -3.0), (1e-05, 10.0)",
         "Segment.MoveSegment - (0.5, -3.0), (1e-05, 10.0)", "M1e-05,10.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.segment.description(), c.description);
        EXPECT_EQ(c.segment.debugDescription(), c.debugDescription);
        EXPECT_EQ(c.segment.svgString(), c.svg);
    }
    EXPECT_EQ(LineSegment(CGPoint{0, 0}, {10, 5.5}).description(),
              "LineSegment - (0.0, 0.0), (10.0, 5.5)");
    EXPECT_EQ(CloseSegment(CGPoint{3, 4}, {0, 0}).debugDescription(),
              "CloseSegment - (3.0, 4.0), (0.0, 0.0)");
}

TEST(SegmentUnion, ForwardsToThePayloadAndIsAlwaysSplitable) {
    const Segment line = Segment::addLineTo(LineSegment(CGPoint{0, 0}, {10, 0}));
    EXPECT_EQ(line.kind(), Segment::Case::addLineTo);
    EXPECT_EQ(line._startPoint(), (CGPoint{0, 0}));
    EXPECT_EQ(line.endPoint(), (CGPoint{10, 0}));
    EXPECT_EQ(line.length(), 10.0);
    EXPECT_EQ(line.percentAlongCurve(0.5), (CGPoint{5, 0}));
    const auto [first, second] = line.split(0.5);
    EXPECT_EQ(first, Segment::addLineTo(LineSegment(CGPoint{0, 0}, {5, 0})));
    EXPECT_EQ(second, Segment::addLineTo(LineSegment(CGPoint{5, 0}, {10, 0})));
    EXPECT_TRUE(std::holds_alternative<LineSegment>(line.curve()));
    EXPECT_TRUE(Segment::isSplitable);
    EXPECT_FALSE(MoveSegment::isSplitable);
}

TEST(SegmentUnion, EqualityAndHashing) {
    const Segment a = Segment::addLineTo(LineSegment(CGPoint{0.0, 1}, {2, 3}));
    const Segment b = Segment::addLineTo(LineSegment(CGPoint{-0.0, 1}, {2, 3}));
    const Segment move = Segment::moveTo(MoveSegment(CGPoint{0, 1}, {2, 3}));
    const Segment noStart = Segment::addLineTo(LineSegment(std::nullopt, {2, 3}));
    const Segment nan = Segment::addLineTo(LineSegment(std::nullopt, {std::nan(""), 3}));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, move);
    EXPECT_NE(a, noStart);
    EXPECT_NE(nan, nan);

    std::hash<Segment> hash;
    EXPECT_EQ(hash(a), hash(b));
    EXPECT_NE(hash(a), hash(move));
    EXPECT_NE(hash(a), hash(noStart));
    EXPECT_EQ(std::hash<LineSegment>{}(LineSegment(CGPoint{0.0, 0}, {1, 1})),
              std::hash<LineSegment>{}(LineSegment(CGPoint{-0.0, 0}, {1, 1})));
}

TEST(SegmentUnion, LengthThresholdStartsAtOneHundredth) {
    EXPECT_EQ(Segment::lengthThreshold.load(), 0.01);
}

}  // namespace
