#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "Curvatel/Segment.h"
#include "Curvatel/SegmentProtocol.h"
#include "SegmentText.h"

// Arc-length machinery shared by the quadratic and cubic curves.

namespace curvatel::detail {

// Where the threshold is finer than rounding can resolve for a piece (a threshold that is not
// positive among them) the flatness test may never hold: there, pieces finer than
// 2^-kMaxSubdivisionDepth of a curve's parameter are not split further. Elsewhere there is no
// depth limit, so that a very large curve is split as finely as its size needs.
inline constexpr int kMaxSubdivisionDepth = 16;

// The share of L^2 that rounding may leave in L^2 - c^2 (each a few roundings off): a piece
// whose difference is within it is as flat as doubles can tell, and halving it again would
// change nothing the test can see.
inline constexpr double kRoundingShare = 16 * std::numeric_limits<double>::epsilon();

// The point-along recursion stops after this many levels of quartering (4^-26 = 2^-52,
// the finest parameter step a double can tell apart), answering with a piece end.
inline constexpr int kMaxQuarteringLevels = 26;

inline std::array<CGPoint, 3> controlPolygon(const QuadCurve& c) {
    return {c.startPoint(), c.controlPoint(), c.endPoint()};
}

inline std::array<CGPoint, 4> controlPolygon(const CubicCurve& c) {
    return {c.startPoint(), c.control1(), c.control2(), c.endPoint()};
}

template <class Curve>
double polygonLength(const Curve& curve) {
    const auto points = controlPolygon(curve);
    double sum = pointDistance(points[0], points[1]);
    for (std::size_t i = 2; i < points.size(); ++i) {
        sum = sum + pointDistance(points[i - 1], points[i]);
    }
    return sum;
}

template <class Curve>
bool isFinite(const Curve& curve) {
    for (const auto& p : controlPolygon(curve)) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    return true;
}

// Sums the polygon lengths of pieces whose |L^2 - c^2| is within `threshold`, halving the
// others; a last-in-first-out work list, second halves measured first, no recursion.
// Splitting also stops where it could never end: for a piece that is flat to rounding, for one
// whose L^2 does not fit a double, and at `maxDepth` for a threshold finer than rounding.
template <class Curve>
double adaptiveLength(const Curve& curve, double threshold, int maxDepth) {
    if (!isFinite(curve)) {
        return polygonLength(curve);
    }
    std::vector<std::pair<Curve, int>> work;
    work.reserve(1);
    work.emplace_back(curve, 0);
    double total = 0;
    while (!work.empty()) {
        auto [piece, depth] = std::move(work.back());
        work.pop_back();
        const double polygon = polygonLength(piece);
        const auto points = controlPolygon(piece);
        const double dx = points.back().x - points.front().x;
        const double dy = points.back().y - points.front().y;
        const double chordSquared = dx * dx + dy * dy;
        const double polygonSquared = polygon * polygon;
        const double difference = std::fabs(polygonSquared - chordSquared);
        const double rounding = polygonSquared * kRoundingShare;
        const bool endless = !std::isfinite(polygonSquared) || difference <= rounding ||
                             (depth >= maxDepth && !(threshold > rounding));
        if (difference <= threshold || endless) {
            total = total + polygon;
        } else {
            auto halves = piece.split(0.5);
            work.emplace_back(std::move(halves.first), depth + 1);
            work.emplace_back(std::move(halves.second), depth + 1);
        }
    }
    return total;
}

// The point at fraction f of the arc length: quarter the curve, find the quarter holding
// the target, and repeat within it until a quarter's end lies within the threshold.
template <class Curve>
std::optional<CGPoint> percentAlong(Curve curve, double f) {
    for (int level = 0;; ++level) {
        if (f > 1) {
            f = 1;
        } else if (!(f >= 0)) {
            f = 0;
        }
        if (f == 0) return curve._startPoint();
        if (f == 1) return curve.endPoint();

        const std::vector<Curve> pieces = splitIntoSegments(curve, 4);
        // Each quarter spans a quarter of this level's parameter range.
        const int depth = std::max(0, kMaxSubdivisionDepth - 2 * (level + 1));
        std::array<double, 4> lengths{};
        for (std::size_t i = 0; i < 4; ++i) {
            lengths[i] = adaptiveLength(pieces[i], Segment::lengthThreshold.load(), depth);
        }
        const double total = lengths[0] + lengths[1] + lengths[2] + lengths[3];
        const double target = f * total;

        double running = 0;
        bool descended = false;
        for (std::size_t i = 0; i < 4 && !descended; ++i) {
            const double before = running;
            running = running + lengths[i];
            if (!(running > 0)) return curve.endPoint();
            if (std::fabs(running - target) <= Segment::lengthThreshold.load()) {
                return pieces[i].endPoint();
            }
            if (target < running) {
                if (level + 1 >= kMaxQuarteringLevels) return pieces[i].endPoint();
                f = (target - before) / lengths[i];
                curve = pieces[i];
                descended = true;
            }
        }
        if (!descended) return std::nullopt;
    }
}

}  // namespace curvatel::detail
