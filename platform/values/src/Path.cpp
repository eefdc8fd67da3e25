/*
 * Records a path as an ordered list of elements, each a type tag plus the points that type uses,
 * and replays them to a callback. The typed builders append the right number of points for their
 * type, while addElement takes a raw type and checks the count against pointCount. describe names
 * a type or shows its raw number.
 */
#include "platform/values/Path.h"

#include <stdexcept>

namespace platform {

namespace {

// How many points each known element type carries; -1 for a value outside 0-4.
int pointCount(CGPathElementType type) {
    switch (type) {
        case CGPathElementType::moveToPoint:
        case CGPathElementType::addLineToPoint:
            return 1;
        case CGPathElementType::addQuadCurveToPoint:
            return 2;
        case CGPathElementType::addCurveToPoint:
            return 3;
        case CGPathElementType::closeSubpath:
            return 0;
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return -1;
}

}  // namespace

std::string describe(CGPathElementType type) {
    switch (type) {
        case CGPathElementType::moveToPoint:
            return "moveToPoint";
        case CGPathElementType::addLineToPoint:
            return "addLineToPoint";
        case CGPathElementType::addQuadCurveToPoint:
            return "addQuadCurveToPoint";
        case CGPathElementType::addCurveToPoint:
            return "addCurveToPoint";
        case CGPathElementType::closeSubpath:
            return "closeSubpath";
    }
    // Example: raw value 7 gives "CGPathElementType(rawValue: 7)".
    return "CGPathElementType(rawValue: " + std::to_string(static_cast<std::int32_t>(type)) + ")";
}

void CGPath::moveTo(CGPoint point) { elements_.push_back({CGPathElementType::moveToPoint, {point}}); }

void CGPath::addLineTo(CGPoint point) {
    elements_.push_back({CGPathElementType::addLineToPoint, {point}});
}

void CGPath::addQuadCurveTo(CGPoint control, CGPoint end) {
    elements_.push_back({CGPathElementType::addQuadCurveToPoint, {control, end}});
}

void CGPath::addCurveTo(CGPoint control1, CGPoint control2, CGPoint end) {
    elements_.push_back({CGPathElementType::addCurveToPoint, {control1, control2, end}});
}

void CGPath::closeSubpath() { elements_.push_back({CGPathElementType::closeSubpath, {}}); }

void CGPath::addElement(CGPathElementType type, std::span<const CGPoint> points) {
    int expected = pointCount(type);
    // A count of -1 skips the check, so an unknown type is stored with whatever points are given.
    if (expected >= 0 && static_cast<std::size_t>(expected) != points.size()) {
        throw std::invalid_argument("path element " + describe(type) + " needs " +
                                    std::to_string(expected) + " points");
    }
    // The stored element builds its own points from the span's range, so the caller's buffer need
    // not outlive the call.
    elements_.push_back({type, {points.begin(), points.end()}});
}

void CGPath::applyWithBlock(const std::function<void(const CGPathElement&)>& visit) const {
    // Elements are visited in the order they were appended.
    for (const auto& element : elements_) {
        visit(CGPathElement{element.type, element.points});
    }
}

}  // namespace platform
