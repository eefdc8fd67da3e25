#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/values/Geometry.h"

// Quadratic and cubic Bezier segments. Geometry uses startPoint() (an absent start counts
// as (0, 0)); only the point at fraction 0, the texts and the coded form look at the
// stored optional start itself.
//
// Lengths come from adaptive subdivision against a threshold on |L^2 - c^2| (L the
// control-polygon length, c the chord). The subdivision always ends: a piece spanning
// 2^-16 of the curve's parameter counts by its polygon length, and a curve with a
// non-finite coordinate measures as its polygon length at once (infinite or NaN). With
// the default threshold, pieces get that fine only for curves hundreds of millions of
// units across; a threshold that is not positive therefore means "as fine as that".

namespace curvatel {

using platform::CGPoint;

class QuadCurve {
public:
    QuadCurve(std::optional<CGPoint> startPoint, CGPoint controlPoint, CGPoint endPoint)
        : start_(startPoint), control_(controlPoint), end_(endPoint) {}

    std::optional<CGPoint> _startPoint() const { return start_; }
    CGPoint startPoint() const { return start_.value_or(CGPoint{0, 0}); }
    CGPoint controlPoint() const { return control_; }
    CGPoint endPoint() const { return end_; }

    static constexpr bool isSplitable = true;
    // The adaptive length at the current process-wide length threshold.
    double length() const;
    double calculateQuadraticCurveLengthAdaptive(double threshold) const;
    // "Q" control " " end.
    std::string svgString() const;
    // De Casteljau halves at t (t > 1 counts as 1, t < 0 or NaN as 0); both halves carry
    // a start point.
    std::pair<QuadCurve, QuadCurve> split(double t) const;
    // The point at fraction f of the arc length, within the threshold of it.
    std::optional<CGPoint> percentAlongCurve(double f) const;
    std::string description() const;
    std::string debugDescription() const { return description(); }

    friend bool operator==(const QuadCurve&, const QuadCurve&) = default;

private:
    std::optional<CGPoint> start_;
    CGPoint control_;
    CGPoint end_;
};

class CubicCurve {
public:
    CubicCurve(std::optional<CGPoint> startPoint, CGPoint control1, CGPoint control2,
               CGPoint endPoint)
        : start_(startPoint), control1_(control1), control2_(control2), end_(endPoint) {}

    std::optional<CGPoint> _startPoint() const { return start_; }
    CGPoint startPoint() const { return start_.value_or(CGPoint{0, 0}); }
    CGPoint control1() const { return control1_; }
    CGPoint control2() const { return control2_; }
    CGPoint endPoint() const { return end_; }

    static constexpr bool isSplitable = true;
    double length() const;
    double calculateCubicCurveLengthAdaptive(double threshold) const;
    // "C" control1 " " control2 " " end.
    std::string svgString() const;
    std::pair<CubicCurve, CubicCurve> split(double t) const;
    std::optional<CGPoint> percentAlongCurve(double f) const;
    std::string description() const;
    std::string debugDescription() const { return description(); }

    friend bool operator==(const CubicCurve&, const CubicCurve&) = default;

private:
    std::optional<CGPoint> start_;
    CGPoint control1_;
    CGPoint control2_;
    CGPoint end_;
};

}  // namespace curvatel
