#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "Curvatel/ClosedRange.h"
#include "platform/values/Simd.h"

// Distances, lengths, tolerance tests, normalisation, mixing and lane-wise rounding for
// the two- and three-lane vectors of Float and Double. All arithmetic is in the lane
// type; sums over lanes add lane 0 and lane 1 first, then lane 2.

namespace curvatel {

template <class V>
concept LaneVector =
    (std::same_as<V, platform::SIMD2<float>> || std::same_as<V, platform::SIMD2<double>> ||
     std::same_as<V, platform::SIMD3<float>> || std::same_as<V, platform::SIMD3<double>>);

template <LaneVector V>
using LaneType = std::remove_cvref_t<decltype(std::declval<V>()[0])>;

namespace detail {

template <LaneVector V>
LaneType<V> laneSum(const V& v) {
    LaneType<V> sum = v[0] + v[1];
    if constexpr (V::scalarCount == 3) sum = sum + v[2];
    return sum;
}

// 1 / sqrt(s) by the fast (one refinement step) or precise (two steps) rule. Double
// lanes use the exact square root and a division for both rules.
template <class S>
S reciprocalSquareRoot(S s, int refinements) {
    if constexpr (std::same_as<S, double>) {
        (void)refinements;
        return 1.0 / std::sqrt(s);
    } else {
        float r = platform::rsqrtEstimate(s);
        for (int i = 0; i < refinements; ++i) {
            r = r * (3.0f - s * r * r) / 2.0f;
        }
        return r;
    }
}

template <LaneVector V>
V scaledToUnit(const V& v, int refinements) {
    return v * reciprocalSquareRoot(laneSum(v * v), refinements);
}

}  // namespace detail

template <LaneVector V>
LaneType<V> lengthSquared(const V& v) {
    return detail::laneSum(v * v);
}
template <LaneVector V>
LaneType<V> length(const V& v) {
    return std::sqrt(lengthSquared(v));
}
template <LaneVector V>
LaneType<V> lengthFast(const V& v) {
    return length(v);
}
template <LaneVector V>
LaneType<V> lengthPrecise(const V& v) {
    return length(v);
}

template <LaneVector V>
LaneType<V> distanceSquared(const V& self, const V& o) {
    return lengthSquared(V(self - o));
}
template <LaneVector V>
LaneType<V> distance(const V& self, const V& o) {
    return std::sqrt(distanceSquared(self, o));
}
template <LaneVector V>
LaneType<V> distanceFast(const V& self, const V& o) {
    return distance(self, o);
}
template <LaneVector V>
LaneType<V> distancePrecise(const V& self, const V& o) {
    return distance(self, o);
}

// The tolerance tests compare squares: within is inclusive, and `slop` bounds the
// difference of the squared quantities.
template <LaneVector V>
bool distanceIsWithin(const V& self, const V& o, LaneType<V> r) {
    return distanceSquared(self, o) <= r * r;
}
template <LaneVector V>
bool distanceIs(const V& self, const V& o, LaneType<V> r, LaneType<V> slop) {
    return std::fabs(r * r - distanceSquared(self, o)) <= slop;
}
template <LaneVector V>
bool lengthIsWithin(const V& v, LaneType<V> r) {
    return lengthSquared(v) <= r * r;
}
template <LaneVector V>
bool lengthIs(const V& v, LaneType<V> r, LaneType<V> slop) {
    return std::fabs(r * r - lengthSquared(v)) <= slop;
}

// Normalisation: the zero vector gives NaN lanes under every rule.
template <LaneVector V>
V normalizedFast(const V& v) {
    return detail::scaledToUnit(v, 1);
}
template <LaneVector V>
V normalizedPrecise(const V& v) {
    return detail::scaledToUnit(v, 2);
}
template <LaneVector V>
V normalized(const V& v) {
    return normalizedPrecise(v);
}
template <LaneVector V>
void normalizeFast(V& v) {
    v = normalizedFast(v);
}
template <LaneVector V>
void normalizePrecise(V& v) {
    v = normalizedPrecise(v);
}
template <LaneVector V>
void normalize(V& v) {
    v = normalizedPrecise(v);
}

// vector(facing:normalized:): o - self, normalised by the fast rule when asked.
template <LaneVector V>
V vectorFacing(const V& self, const V& o, bool normalized) {
    const V v = o - self;
    return normalized ? normalizedFast(v) : v;
}

template <LaneVector V>
V inverted(const V& v) {
    return -v;
}

// mixed(with:at:clamped:): self + (o - self) * t'; clamping makes t >= 1 or NaN 1 and
// t < 0 zero.
template <LaneVector V>
V mixed(const V& self, const V& o, LaneType<V> t, bool clamped) {
    if (clamped) {
        if (t >= 1 || std::isnan(t)) {
            t = 1;
        } else if (t < 0) {
            t = 0;
        }
    }
    return self + (o - self) * t;
}
template <LaneVector V>
void mix(V& self, const V& o, LaneType<V> t, bool clamped) {
    self = mixed(self, o, t, clamped);
}

// The real cube root of every lane. Taken in a wider type and rounded once, so that exact
// cubes give exact roots (the double-width library root is off by an ulp for some).
template <LaneVector V>
V cubeRoot(const V& v) {
    return v.map([](auto x) {
        using S = decltype(x);
        using Wide = std::conditional_t<std::same_as<S, float>, double, long double>;
        return static_cast<S>(std::cbrt(static_cast<Wide>(x)));
    });
}
template <LaneVector V>
V ceil(const V& v) {
    return v.map([](auto x) { return std::ceil(x); });
}
template <LaneVector V>
V floor(const V& v) {
    return v.map([](auto x) { return std::floor(x); });
}
// Halfway cases away from zero.
template <LaneVector V>
V rounded(const V& v) {
    return v.map([](auto x) { return std::round(x); });
}

// clamped(to:): max-number with the lower bound, then min-number with the upper; a NaN
// lane becomes the lower bound.
template <LaneVector V>
V clamped(const V& v, const ClosedRange<LaneType<V>>& range) {
    return v.map([&](auto x) {
        return std::fmin(std::fmax(x, range.lowerBound()), range.upperBound());
    });
}

}  // namespace curvatel
