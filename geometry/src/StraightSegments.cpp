#include "Curvatel/StraightSegments.h"

#include "SegmentText.h"

namespace curvatel {

namespace {

// The cut point of a straight split: start (or (0, 0)) towards end at the clamped t.
CGPoint straightCut(const std::optional<CGPoint>& start, const CGPoint& end, double t) {
    return detail::lerp(start.value_or(CGPoint{0, 0}), end, detail::clampStraight(t));
}

}  // namespace

std::string MoveSegment::svgString() const { return "M" + detail::svgPoint(end_); }

std::pair<MoveSegment, MoveSegment> MoveSegment::split(double t) const {
    const CGPoint m = straightCut(start_, end_, t);
    return {MoveSegment(start_, m), MoveSegment(m, end_)};
}

std::string MoveSegment::description() const {
    return "MoveSegment - " + detail::pointList(start_, {end_});
}

double LineSegment::length() const { return detail::pointDistance(startPoint(), end_); }

std::string LineSegment::svgString() const { return "L" + detail::svgPoint(end_); }

std::pair<LineSegment, LineSegment> LineSegment::split(double t) const {
    const CGPoint m = straightCut(start_, end_, t);
    return {LineSegment(start_, m), LineSegment(m, end_)};
}

std::optional<CGPoint> LineSegment::percentAlongCurve(double p) const {
    return straightCut(start_, end_, p);
}

std::string LineSegment::description() const {
    return "LineSegment - " + detail::pointList(start_, {end_});
}

std::pair<CloseSegment, CloseSegment> CloseSegment::split(double) const {
    return {*this, CloseSegment(end_, end_)};
}

std::string CloseSegment::debugDescription() const {
    return "CloseSegment - " + detail::pointList(start_, {end_});
}

}  // namespace curvatel
