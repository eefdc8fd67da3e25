#include "platform/values/Path.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using platform::CGPath;
using platform::CGPathElement;
using platform::CGPathElementType;
using platform::CGPoint;

struct Walked {
    CGPathElementType type;
    std::vector<CGPoint> points;
    friend bool operator==(const Walked&, const Walked&) = default;
};

std::vector<Walked> walk(const CGPath& path) {
    std::vector<Walked> out;
    path.applyWithBlock([&](const CGPathElement& e) {
        out.push_back({e.type, {e.points.begin(), e.points.end()}});
    });
    return out;
}

TEST(Path, WalkGivesElementsInOrderWithPlatformPointOrder) {
    CGPath path;
    EXPECT_TRUE(path.isEmpty());
    path.moveTo({0, 0});
    path.addLineTo({1, 0});
    path.addQuadCurveTo({2, 1}, {3, 0});
    path.addCurveTo({4, 1}, {5, 1}, {6, 0});
    path.closeSubpath();
    const std::vector<Walked> expected{
        {CGPathElementType::moveToPoint, {{0, 0}}},
        {CGPathElementType::addLineToPoint, {{1, 0}}},
        {CGPathElementType::addQuadCurveToPoint, {{2, 1}, {3, 0}}},
        {CGPathElementType::addCurveToPoint, {{4, 1}, {5, 1}, {6, 0}}},
        {CGPathElementType::closeSubpath, {}},
    };
    EXPECT_EQ(walk(path), expected);
}

TEST(Path, RawElementsKeepUnknownTypesAndCheckKnownPointCounts) {
    CGPath path;
    const CGPoint one[] = {{1, 1}};
    path.addElement(static_cast<CGPathElementType>(9), one);
    path.addElement(CGPathElementType::addLineToPoint, one);
    EXPECT_EQ(walk(path).front().type, static_cast<CGPathElementType>(9));
    EXPECT_EQ(walk(path).size(), 2u);
    EXPECT_THROW(path.addElement(CGPathElementType::addCurveToPoint, one), std::invalid_argument);
    EXPECT_EQ(walk(path).size(), 2u);
}

TEST(Path, TypeDescriptions) {
    EXPECT_EQ(platform::describe(CGPathElementType::closeSubpath), "closeSubpath");
    EXPECT_EQ(platform::describe(static_cast<CGPathElementType>(7)),
              "CGPathElementType(rawValue: 7)");
}

}  // namespace
