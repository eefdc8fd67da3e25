#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/values/Geometry.h"

// What every path segment kind offers, and the operations every kind gains from it:
// splitting into equal pieces, those pieces with their lengths, and the point at a curve
// parameter.

namespace curvatel {

using platform::CGPoint;

// A self-contained drawing step that carries its own (optional) start point.
template <class S>
concept SegmentProtocol = std::copyable<S> && requires(const S& s, double t) {
    { s.debugDescription() } -> std::same_as<std::string>;
    { s.description() } -> std::same_as<std::string>;
    { s._startPoint() } -> std::same_as<std::optional<CGPoint>>;
    { s.endPoint() } -> std::same_as<CGPoint>;
    { s.length() } -> std::same_as<double>;
    { s.svgString() } -> std::same_as<std::string>;
    { S::isSplitable } -> std::convertible_to<bool>;
    { s.split(t) } -> std::same_as<std::pair<S, S>>;
    { s.percentAlongCurve(t) } -> std::same_as<std::optional<CGPoint>>;
};

// split(intoSegments:): n pieces of equal parameter span, or the segment alone when its
// kind cannot be split or n < 1. Each cut takes 1 / (pieces left) of what remains.
template <SegmentProtocol S>
std::vector<S> splitIntoSegments(const S& segment, std::int64_t n) {
    if (!S::isSplitable || n < 1) {
        return {segment};
    }
    const double d = static_cast<double>(n) + 1.0;
    std::vector<S> pieces;
    S rest = segment;
    while (static_cast<std::int64_t>(pieces.size()) < n - 1) {
        const auto k = static_cast<std::int64_t>(pieces.size());
        const double t = (1.0 / d) / ((d - static_cast<double>(k + 1)) / d);
        auto halves = rest.split(t);
        pieces.push_back(std::move(halves.first));
        rest = std::move(halves.second);
    }
    pieces.push_back(std::move(rest));
    return pieces;
}

template <SegmentProtocol S>
struct SegmentLength {
    S segment;
    double length;
    friend bool operator==(const SegmentLength&, const SegmentLength&) = default;
};

// lengths(ofSegmentCount:): the pieces of splitIntoSegments, each with its own length.
template <SegmentProtocol S>
std::vector<SegmentLength<S>> lengthsOfSegmentCount(const S& segment, std::int64_t n) {
    std::vector<SegmentLength<S>> out;
    for (auto& piece : splitIntoSegments(segment, n)) {
        const double length = piece.length();
        out.push_back({std::move(piece), length});
    }
    return out;
}

// pointAlongCurve(t:): the end of the first half of a split at t.
template <SegmentProtocol S>
CGPoint pointAlongCurve(const S& segment, double t) {
    return segment.split(t).first.endPoint();
}

}  // namespace curvatel
