#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/values/Geometry.h"

// The three straight segment kinds: a move, a line and a close. Each is an immutable
// value with an optional start point (absent when nothing preceded it) and an end point.

namespace curvatel {

using platform::CGPoint;

class MoveSegment {
public:
    MoveSegment(std::optional<CGPoint> startPoint, CGPoint endPoint)
        : start_(startPoint), end_(endPoint) {}

    std::optional<CGPoint> _startPoint() const { return start_; }
    CGPoint endPoint() const { return end_; }

    static constexpr bool isSplitable = false;
    double length() const { return 0; }
    // "M" and the end point.
    std::string svgString() const;
    // Straight split at t limited to [0, 1] (NaN counts as 1); an absent start counts as
    // (0, 0) for the cut but stays absent in the first half.
    std::pair<MoveSegment, MoveSegment> split(double t) const;
    std::optional<CGPoint> percentAlongCurve(double) const { return std::nullopt; }
    // "MoveSegment - " and the point list; both texts are the same.
    std::string description() const;
    std::string debugDescription() const { return description(); }

    friend bool operator==(const MoveSegment&, const MoveSegment&) = default;

private:
    std::optional<CGPoint> start_;
    CGPoint end_;
};

class LineSegment {
public:
    LineSegment(std::optional<CGPoint> startPoint, CGPoint endPoint)
        : start_(startPoint), end_(endPoint) {}

    std::optional<CGPoint> _startPoint() const { return start_; }
    // The start point, or (0, 0) when absent.
    CGPoint startPoint() const { return start_.value_or(CGPoint{0, 0}); }
    CGPoint endPoint() const { return end_; }

    static constexpr bool isSplitable = true;
    // The exact distance from startPoint() to the end point.
    double length() const;
    // "L" and the end point.
    std::string svgString() const;
    std::pair<LineSegment, LineSegment> split(double t) const;
    // The point at fraction p limited to [0, 1] (NaN counts as 1); always present.
    std::optional<CGPoint> percentAlongCurve(double p) const;
    // "LineSegment - " and the point list; both texts are the same.
    std::string description() const;
    std::string debugDescription() const { return description(); }

    friend bool operator==(const LineSegment&, const LineSegment&) = default;

private:
    std::optional<CGPoint> start_;
    CGPoint end_;
};

class CloseSegment {
public:
    CloseSegment(std::optional<CGPoint> startPoint, CGPoint endPoint)
        : start_(startPoint), end_(endPoint) {}

    std::optional<CGPoint> _startPoint() const { return start_; }
    CGPoint endPoint() const { return end_; }

    static constexpr bool isSplitable = false;
    double length() const { return 0; }
    std::string svgString() const { return "z"; }
    // Ignores t: the segment itself, then a degenerate close at its end point.
    std::pair<CloseSegment, CloseSegment> split(double t) const;
    std::optional<CGPoint> percentAlongCurve(double) const { return std::nullopt; }
    // "CloseSegment"; the debug text adds " - " and the point list.
    std::string description() const { return "CloseSegment"; }
    std::string debugDescription() const;

    friend bool operator==(const CloseSegment&, const CloseSegment&) = default;

private:
    std::optional<CGPoint> start_;
    CGPoint end_;
};

}  // namespace curvatel
