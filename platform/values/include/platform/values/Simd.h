#pragma once

#include <array>
#include <cstddef>

namespace platform {

// A small fixed-size vector of floating-point lanes. Arithmetic works lane by lane, each
// lane rounded on its own; equality is lane-wise IEEE equality (NaN equals nothing).
template <class S, std::size_t N>
struct SIMD {
    std::array<S, N> lanes{};

    S& operator[](std::size_t i) { return lanes[i]; }
    const S& operator[](std::size_t i) const { return lanes[i]; }
    static constexpr std::size_t scalarCount = N;

    friend bool operator==(const SIMD&, const SIMD&) = default;

    template <class Op>
    static SIMD zip(const SIMD& a, const SIMD& b, Op op) {
        SIMD r;
        for (std::size_t i = 0; i < N; ++i) r.lanes[i] = op(a.lanes[i], b.lanes[i]);
        return r;
    }
    template <class Op>
    SIMD map(Op op) const {
        SIMD r;
        for (std::size_t i = 0; i < N; ++i) r.lanes[i] = op(lanes[i]);
        return r;
    }

    friend SIMD operator+(const SIMD& a, const SIMD& b) {
        return zip(a, b, [](S x, S y) { return x + y; });
    }
    friend SIMD operator-(const SIMD& a, const SIMD& b) {
        return zip(a, b, [](S x, S y) { return x - y; });
    }
    friend SIMD operator*(const SIMD& a, const SIMD& b) {
        return zip(a, b, [](S x, S y) { return x * y; });
    }
    friend SIMD operator/(const SIMD& a, const SIMD& b) {
        return zip(a, b, [](S x, S y) { return x / y; });
    }
    friend SIMD operator*(const SIMD& a, S s) {
        return a.map([s](S x) { return x * s; });
    }
    friend SIMD operator/(const SIMD& a, S s) {
        return a.map([s](S x) { return x / s; });
    }
    friend SIMD operator-(const SIMD& a) {
        return a.map([](S x) { return -x; });
    }
};

template <class S>
using SIMD2 = SIMD<S, 2>;
template <class S>
using SIMD3 = SIMD<S, 3>;

// A quick estimate of 1 / sqrt(s), good to about 12 bits: the processor's own estimate
// where it has one. Zero gives +infinity; a negative value or NaN gives NaN.
float rsqrtEstimate(float s);

}  // namespace platform
