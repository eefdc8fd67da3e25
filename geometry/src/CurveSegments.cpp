#include "Curvatel/CurveSegments.h"

#include "AdaptiveCurve.h"
#include "Curvatel/Segment.h"
#include "SegmentText.h"

namespace curvatel {

namespace {

// Curves clamp a parameter to [0, 1] taking NaN as 0.
double clampCurve(double t) {
    if (t > 1) return 1;
    if (!(t >= 0)) return 0;
    return t;
}

}  // namespace

double QuadCurve::length() const {
    return calculateQuadraticCurveLengthAdaptive(Segment::lengthThreshold.load());
}

double QuadCurve::calculateQuadraticCurveLengthAdaptive(double threshold) const {
    return detail::adaptiveLength(*this, threshold, detail::kMaxSubdivisionDepth);
}

std::string QuadCurve::svgString() const {
    return "Q" + detail::svgPoint(control_) + " " + detail::svgPoint(end_);
}

std::pair<QuadCurve, QuadCurve> QuadCurve::split(double t) const {
    t = clampCurve(t);
    const CGPoint p0 = startPoint();
    const CGPoint q0 = detail::lerp(p0, control_, t);
    const CGPoint q1 = detail::lerp(control_, end_, t);
    const CGPoint s = detail::lerp(q0, q1, t);
    return {QuadCurve(p0, q0, s), QuadCurve(s, q1, end_)};
}

std::optional<CGPoint> QuadCurve::percentAlongCurve(double f) const {
    return detail::percentAlong(*this, f);
}

std::string QuadCurve::description() const {
    return "QuadCurve - " + detail::pointList(start_, {control_, end_});
}

double CubicCurve::length() const {
    return calculateCubicCurveLengthAdaptive(Segment::lengthThreshold.load());
}

double CubicCurve::calculateCubicCurveLengthAdaptive(double threshold) const {
    return detail::adaptiveLength(*this, threshold, detail::kMaxSubdivisionDepth);
}

std::string CubicCurve::svgString() const {
    return "C" + detail::svgPoint(control1_) + " " + detail::svgPoint(control2_) + " " +
           detail::svgPoint(end_);
}

std::pair<CubicCurve, CubicCurve> CubicCurve::split(double t) const {
    t = clampCurve(t);
    const CGPoint p0 = startPoint();
    const CGPoint q0 = detail::lerp(p0, control1_, t);
    const CGPoint q1 = detail::lerp(control1_, control2_, t);
    const CGPoint q2 = detail::lerp(control2_, end_, t);
    const CGPoint r0 = detail::lerp(q0, q1, t);
    const CGPoint r1 = detail::lerp(q1, q2, t);
    const CGPoint s = detail::lerp(r0, r1, t);
    return {CubicCurve(p0, q0, r0, s), CubicCurve(s, r1, q2, end_)};
}

std::optional<CGPoint> CubicCurve::percentAlongCurve(double f) const {
    return detail::percentAlong(*this, f);
}

std::string CubicCurve::description() const {
    return "CubicCurve - " + detail::pointList(start_, {control1_, control2_, end_});
}

}  // namespace curvatel
