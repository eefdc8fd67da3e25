#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "Curvatel/PathSections.h"
#include "Curvatel/PathSegments.h"

namespace {

using curvatel::CGPoint;
using curvatel::PathElement;
using curvatel::PathSection;
using platform::CGPath;

// Restores the process-wide sample count after a test changes it.
class CurveResolution : public testing::Test {
protected:
    void TearDown() override { PathSection::curveResolution = 100; }
};

TEST(PathSections, ElementsTakeTheEndPointFirst) {
    CGPath path;
    path.moveTo({0, 0});
    path.addLineTo({1, 0});
    path.addQuadCurveTo({2, 1}, {3, 0});
    path.addCurveTo({4, 1}, {5, 1}, {6, 0});
    path.closeSubpath();
    const std::vector<PathElement> expected{
        PathElement::moveTo({0, 0}),
        PathElement::addLineTo({1, 0}),
        PathElement::addQuadCurveTo({3, 0}, {2, 1}),
        PathElement::addCurveTo({6, 0}, {4, 1}, {5, 1}),
        PathElement::close(),
    };
    EXPECT_EQ(curvatel::elements(path), expected);
    EXPECT_NE(PathElement::moveTo({0, 0}), PathElement::addLineTo({0, 0}));

    const auto list = curvatel::sections(path);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]->previous(), nullptr);
    EXPECT_EQ(list[0]->next(), list[1]);
    EXPECT_EQ(list[4]->previous(), list[3]);
    EXPECT_EQ(list[4]->next(), nullptr);

    const CGPoint point[] = {{9, 9}};
    path.addElement(static_cast<platform::CGPathElementType>(5), point);
    testing::internal::CaptureStdout();
    EXPECT_EQ(curvatel::elements(path).size(), 5u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unknown path element type: CGPathElementType(rawValue: 5) 5\n");
}

TEST(PathSections, LineLengthIsExactAndFractionsAreSampled) {
    CGPath path;
    path.moveTo({0, 0});
    path.addLineTo({3, 4});
    const auto list = curvatel::sections(path);
    EXPECT_EQ(list[0]->length(), 0.0);
    EXPECT_EQ(list[1]->length(), 5.0);
    EXPECT_EQ(curvatel::length(list), 5.0);

    const auto mid = curvatel::pointAlongPath(path, 0.5);
    ASSERT_TRUE(mid.has_value());
    EXPECT_NEAR(mid->x, 1.5, 1e-12);
    EXPECT_NEAR(mid->y, 2.0, 1e-12);
    EXPECT_EQ(curvatel::pointAlongPath(path, 0), (CGPoint{0, 0}));
    EXPECT_EQ(curvatel::pointAlongPath(path, -2), (CGPoint{0, 0}));
    EXPECT_EQ(curvatel::pointAlongPath(path, std::nan("")), (CGPoint{0, 0}));
    const auto end = curvatel::pointAlongPath(path, 4);
    ASSERT_TRUE(end.has_value());
    EXPECT_NEAR(end->x, 3, 1e-12);
    EXPECT_NEAR(end->y, 4, 1e-12);
    // A given total replaces the measured one.
    const auto quarter = curvatel::pointAlongPath(path, 0.5, 2.5);
    ASSERT_TRUE(quarter.has_value());
    EXPECT_NEAR(quarter->x, 0.75, 1e-12);

    EXPECT_EQ(list[1]->pointAlongCurve(1.5), (CGPoint{3, 4}));
    EXPECT_EQ(list[1]->pointAlongCurve(std::nan("")), (CGPoint{3, 4}));
    EXPECT_EQ(list[0]->pointAlongCurve(0.5), std::nullopt);
}

TEST(PathSections, StartPointsComeFromALivePredecessorThatIsNotAClose) {
    CGPath path;
    path.moveTo({0, 0});
    path.addLineTo({1, 0});
    path.closeSubpath();
    path.addLineTo({5, 0});
    path.moveTo({7, 7});
    auto list = curvatel::sections(path);
    EXPECT_EQ(list[3]->length(), 0.0);  // follows a close
    EXPECT_EQ(list[3]->pointAlongCurve(0.5), std::nullopt);
    EXPECT_EQ(list[3]->pointAlongCurveAtPercent(0.5), std::nullopt);
    EXPECT_EQ(list[4]->pointAlongCurveAtPercent(0.5), std::nullopt);  // a move after a line
    EXPECT_EQ(list[0]->pointAlongCurveAtPercent(0.5), (CGPoint{0, 0}));

    auto line = list[1];
    list.clear();  // the move section goes, and the line loses its start
    EXPECT_EQ(line->previous(), nullptr);
    EXPECT_EQ(line->length(), 0.0);
}

TEST_F(CurveResolution, CurveLengthsSumTheChords) {
    CGPath path;
    path.moveTo({0, 0});
    path.addQuadCurveTo({1, 1}, {2, 0});
    const auto list = curvatel::sections(path);

    double chords = 0;
    auto at = [](double t) {
        return CGPoint{(1 - t) * (1 - t) * 0 + 2 * (1 - t) * t * 1 + t * t * 2,
                       2 * (1 - t) * t * 1};
    };
    for (int i = 0; i < 100; ++i) {
        const CGPoint a = at(i * 0.01), b = at(i * 0.01 + 0.01);
        chords += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    }
    EXPECT_NEAR(list[1]->length(), chords, 1e-12);
    EXPECT_LT(list[1]->length(), curvatel::length(path));  // chords fall short of the arc

    // Parameters outside [0, 1] follow the formula.
    const auto beyond = list[1]->pointAlongCurve(1.5);
    ASSERT_TRUE(beyond.has_value());
    EXPECT_NEAR(beyond->x, 3.0, 1e-12);
    EXPECT_NEAR(beyond->y, -1.5, 1e-12);

    // A fraction of 1 of the sampled total still finds the end.
    const auto end = curvatel::pointAlongPath(path, 1);
    ASSERT_TRUE(end.has_value());
    EXPECT_NEAR(end->x, 2.0, 1e-9);
    EXPECT_NEAR(end->y, 0.0, 1e-9);

    PathSection::curveResolution = 0;
    EXPECT_EQ(list[1]->length(), 0.0);
    PathSection::curveResolution = -5;
    EXPECT_EQ(list[1]->length(), 0.0);
}

TEST(PathSections, EmptyPath) {
    const CGPath empty;
    EXPECT_TRUE(curvatel::elements(empty).empty());
    EXPECT_TRUE(curvatel::sections(empty).empty());
    EXPECT_EQ(curvatel::length(curvatel::PathSections{}), 0.0);
    EXPECT_EQ(curvatel::pointAlongPath(empty, 0.5), std::nullopt);
}

TEST(PathSections, LongChainsAreFreedWithoutRecursion) {
    CGPath path;
    path.moveTo({0, 0});
    for (int i = 1; i < 100000; ++i) {
        path.addLineTo({double(i), 0});
    }
    auto list = curvatel::sections(path);
    std::shared_ptr<PathSection> head = list.front();
    std::weak_ptr<PathSection> tail = list.back();
    std::weak_ptr<PathSection> middle = list[50000];
    list.clear();
    EXPECT_FALSE(tail.expired());
    head.reset();  // the head now owns the whole chain
    EXPECT_TRUE(tail.expired());

    // A successor still held elsewhere stops the walk and survives with its own chain.
    list = curvatel::sections(path);
    head = list.front();
    std::shared_ptr<PathSection> kept = list[60000];
    tail = list.back();
    middle = list[30000];
    list.clear();
    head.reset();
    EXPECT_TRUE(middle.expired());
    EXPECT_FALSE(tail.expired());
    EXPECT_EQ(kept->previous(), nullptr);
}

}  // namespace
