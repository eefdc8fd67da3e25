#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "Curvatel/CurveSegments.h"
#include "Curvatel/Hashing.h"
#include "Curvatel/SegmentProtocol.h"
#include "Curvatel/StraightSegments.h"

namespace curvatel {

// One path segment of any of the five kinds. Every member forwards to the payload, except
// that the union as a whole counts as splittable whatever it holds.
class Segment {
public:
    using MoveSegment = curvatel::MoveSegment;
    using LineSegment = curvatel::LineSegment;
    using QuadCurve = curvatel::QuadCurve;
    using CubicCurve = curvatel::CubicCurve;
    using CloseSegment = curvatel::CloseSegment;
    using Payload = std::variant<MoveSegment, LineSegment, QuadCurve, CubicCurve, CloseSegment>;

    // The cases, numbered as they are hashed.
    enum class Case : std::int64_t {
        moveTo = 0,
        addLineTo = 1,
        addQuadCurveTo = 2,
        addCurveTo = 3,
        close = 4,
    };

    static Segment moveTo(MoveSegment s) { return Segment(Payload(std::move(s))); }
    static Segment addLineTo(LineSegment s) { return Segment(Payload(std::move(s))); }
    static Segment addQuadCurveTo(QuadCurve s) { return Segment(Payload(std::move(s))); }
    static Segment addCurveTo(CubicCurve s) { return Segment(Payload(std::move(s))); }
    static Segment close(CloseSegment s) { return Segment(Payload(std::move(s))); }

    Case kind() const { return static_cast<Case>(payload_.index()); }
    // The payload itself.
    const Payload& curve() const { return payload_; }

    // The tolerance curve lengths hand to their adaptive subdivision; each length reads
    // it once when it starts. Process-wide and atomic, so setting it while other threads
    // measure is not a data race (they may or may not see the change).
    static inline std::atomic<double> lengthThreshold{0.01};

    static constexpr bool isSplitable = true;
    std::optional<CGPoint> _startPoint() const;
    CGPoint endPoint() const;
    double length() const;
    std::string svgString() const;
    // Splits the payload and wraps both halves in the same case.
    std::pair<Segment, Segment> split(double t) const;
    std::optional<CGPoint> percentAlongCurve(double f) const;
    // "Segment." and the payload's text.
    std::string description() const;
    std::string debugDescription() const;

    friend bool operator==(const Segment&, const Segment&) = default;

private:
    explicit Segment(Payload payload) : payload_(std::move(payload)) {}
    Payload payload_;
};

namespace detail {

// Feeds a start point (0, or 1 then x and y) and then the given points.
inline std::size_t hashSegmentPoints(HashFeeder h, const std::optional<CGPoint>& start,
                                     std::initializer_list<CGPoint> points) {
    if (start) {
        h.feed(std::int64_t{1});
        h.feed(start->x);
        h.feed(start->y);
    } else {
        h.feed(std::int64_t{0});
    }
    for (const auto& p : points) {
        h.feed(p.x);
        h.feed(p.y);
    }
    return h.value();
}

}  // namespace detail

}  // namespace curvatel

template <>
struct std::hash<curvatel::MoveSegment> {
    std::size_t operator()(const curvatel::MoveSegment& s) const noexcept {
        return curvatel::detail::hashSegmentPoints({}, s._startPoint(), {s.endPoint()});
    }
};

template <>
struct std::hash<curvatel::LineSegment> {
    std::size_t operator()(const curvatel::LineSegment& s) const noexcept {
        return curvatel::detail::hashSegmentPoints({}, s._startPoint(), {s.endPoint()});
    }
};

template <>
struct std::hash<curvatel::CloseSegment> {
    std::size_t operator()(const curvatel::CloseSegment& s) const noexcept {
        return curvatel::detail::hashSegmentPoints({}, s._startPoint(), {s.endPoint()});
    }
};

template <>
struct std::hash<curvatel::QuadCurve> {
    std::size_t operator()(const curvatel::QuadCurve& s) const noexcept {
        return curvatel::detail::hashSegmentPoints({}, s._startPoint(),
                                                   {s.controlPoint(), s.endPoint()});
    }
};

template <>
struct std::hash<curvatel::CubicCurve> {
    std::size_t operator()(const curvatel::CubicCurve& s) const noexcept {
        return curvatel::detail::hashSegmentPoints({}, s._startPoint(),
                                                   {s.control1(), s.control2(), s.endPoint()});
    }
};

template <>
struct std::hash<curvatel::Segment> {
    std::size_t operator()(const curvatel::Segment& s) const noexcept {
        curvatel::HashFeeder h;
        h.feed(static_cast<std::int64_t>(s.kind()));
        return std::visit(
            [&h](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<T, curvatel::QuadCurve>) {
                    return curvatel::detail::hashSegmentPoints(
                        h, payload._startPoint(), {payload.controlPoint(), payload.endPoint()});
                } else if constexpr (std::is_same_v<T, curvatel::CubicCurve>) {
                    return curvatel::detail::hashSegmentPoints(
                        h, payload._startPoint(),
                        {payload.control1(), payload.control2(), payload.endPoint()});
                } else {
                    return curvatel::detail::hashSegmentPoints(h, payload._startPoint(),
                                                               {payload.endPoint()});
                }
            },
            s.curve());
    }
};
