#pragma once

#include <atomic>
#include <cmath>
#include <limits>

#include "Curvatel/ClosedRange.h"
#include "Curvatel/Numeric.h"
#include "platform/values/Geometry.h"

// Single numbers and closed ranges of numbers: angle factors, limiting to a range,
// width conversions, and placing values inside a range.

namespace curvatel {

using platform::CGFloat;

// Process-wide conversion factors, settable by the program. Atomic so that a change on
// one thread never races a read on another; nothing in the package reads them.
inline std::atomic<CGFloat> degToRadFactor{0.017453292519943295};
inline std::atomic<CGFloat> radToDegFactor{57.29577951308232};

// clamped(to:) and clipped(to:): the upper bound first, then the lower, so NaN gives the
// lower bound.
template <class T>
    requires BinaryFloatingPoint<T> || BinaryInteger<T>
T clamped(T self, const ClosedRange<T>& range) {
    const T m = range.upperBound() < self ? range.upperBound() : self;
    return m >= range.lowerBound() ? m : range.lowerBound();
}

template <class T>
    requires BinaryFloatingPoint<T> || BinaryInteger<T>
T clipped(T self, const ClosedRange<T>& range) {
    return clamped(self, range);
}

// Width conversions, rounding to nearest (ties to even); out-of-range magnitudes become
// infinities and NaN stays NaN.
#if defined(CURVATEL_HAS_FLOAT16)
template <BinaryFloatingPoint F>
Float16 toFloat16(F value) {
    return static_cast<Float16>(value);
}
#endif
template <BinaryFloatingPoint F>
float toFloat(F value) {
    return static_cast<float>(value);
}
template <BinaryFloatingPoint F>
CGFloat toCGFloat(F value) {
    return static_cast<CGFloat>(value);
}
template <BinaryFloatingPoint F>
double toDouble(F value) {
    return static_cast<double>(value);
}

// interpolated(at:clamped:) and interpolated(at:clipped:): (upper - lower) * t' + lower;
// clamping limits from above first, so NaN gives 1.
template <BinaryFloatingPoint F>
F interpolated(const ClosedRange<F>& range, F t, bool clamped) {
    if (clamped) {
        const F below = t < F(1) ? t : F(1);
        t = below >= F(0) ? below : F(0);
    }
    const F d = range.upperBound() - range.lowerBound();
    const F product = d * t;
    return product + range.lowerBound();
}

// linearPoint(of:clamped:) and linearPoint(of:clipped:): (v - lower) / (upper - lower);
// clamping limits from below first and leaves NaN as NaN.
template <BinaryFloatingPoint F>
F linearPoint(const ClosedRange<F>& range, F v, bool clamped) {
    const F numerator = v - range.lowerBound();
    const F denominator = range.upperBound() - range.lowerBound();
    F q = numerator / denominator;
    if (clamped) {
        q = F(0) >= q ? F(0) : q;
        q = F(1) < q ? F(1) : q;
    }
    return q;
}

// offset(by:): both bounds shifted by v. Throws InvalidRangeError when the shifted bounds
// overflow (integers) or no longer form a range (an infinity shifted by its opposite).
template <class T>
    requires BinaryFloatingPoint<T> || BinaryInteger<T>
ClosedRange<T> offset(const ClosedRange<T>& range, T v) {
    if constexpr (BinaryInteger<T>) {
        T lower;
        T upper;
        if (__builtin_add_overflow(range.lowerBound(), v, &lower) ||
            __builtin_add_overflow(range.upperBound(), v, &upper)) {
            throw InvalidRangeError("Range bounds overflow when offset");
        }
        return ClosedRange<T>(lower, upper);
    } else {
        return ClosedRange<T>(static_cast<T>(range.lowerBound() + v),
                              static_cast<T>(range.upperBound() + v));
    }
}

}  // namespace curvatel
