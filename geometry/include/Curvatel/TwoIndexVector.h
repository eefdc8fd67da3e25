#pragma once

#include <cmath>

#include "Curvatel/Numeric.h"
#include "platform/values/Geometry.h"
#include "platform/values/Simd.h"

// Points, sizes and vectors as one family of plane vectors with two neutrally named
// components, sharing component-wise arithmetic and conversions.

namespace curvatel {

using platform::CGFloat;
using platform::CGPoint;
using platform::CGSize;
using platform::CGVector;

// Which fields of a conformer are its first and second component.
template <class T>
struct TwoIndexComponents;

template <>
struct TwoIndexComponents<CGPoint> {
    static constexpr CGFloat CGPoint::*indexOne = &CGPoint::x;
    static constexpr CGFloat CGPoint::*indexTwo = &CGPoint::y;
};

template <>
struct TwoIndexComponents<CGSize> {
    static constexpr CGFloat CGSize::*indexOne = &CGSize::width;
    static constexpr CGFloat CGSize::*indexTwo = &CGSize::height;
};

template <>
struct TwoIndexComponents<CGVector> {
    static constexpr CGFloat CGVector::*indexOne = &CGVector::dx;
    static constexpr CGFloat CGVector::*indexTwo = &CGVector::dy;
};

template <class T>
concept GenericTwoIndexVector = requires {
    { TwoIndexComponents<T>::indexOne } -> std::convertible_to<CGFloat T::*>;
    { TwoIndexComponents<T>::indexTwo } -> std::convertible_to<CGFloat T::*>;
};

template <GenericTwoIndexVector T>
CGFloat& indexOne(T& v) {
    return v.*TwoIndexComponents<T>::indexOne;
}
template <GenericTwoIndexVector T>
CGFloat indexOne(const T& v) {
    return v.*TwoIndexComponents<T>::indexOne;
}
template <GenericTwoIndexVector T>
CGFloat& indexTwo(T& v) {
    return v.*TwoIndexComponents<T>::indexTwo;
}
template <GenericTwoIndexVector T>
CGFloat indexTwo(const T& v) {
    return v.*TwoIndexComponents<T>::indexTwo;
}

// init(indexOne:indexTwo:)
template <GenericTwoIndexVector T>
T makeTwoIndex(CGFloat one, CGFloat two) {
    T v{};
    indexOne(v) = one;
    indexTwo(v) = two;
    return v;
}

// init(scalar:): both components take the value, rounded to the nearest CGFloat.
template <GenericTwoIndexVector T, class N>
    requires BinaryInteger<N> || BinaryFloatingPoint<N>
T fromScalar(N value) {
    const auto c = static_cast<CGFloat>(value);
    return makeTwoIndex<T>(c, c);
}

// Views as lane vectors: [one, two], the x-y plane [one, two, 0] and the x-z plane
// [one, 0, two]. Writing a three-lane view ignores the lane outside its plane.
template <GenericTwoIndexVector T>
platform::SIMD2<double> simd(const T& v) {
    return {indexOne(v), indexTwo(v)};
}
template <GenericTwoIndexVector T>
void setSimd(T& v, const platform::SIMD2<double>& lanes) {
    indexOne(v) = lanes[0];
    indexTwo(v) = lanes[1];
}
template <GenericTwoIndexVector T>
platform::SIMD3<double> simd3xy(const T& v) {
    return {indexOne(v), indexTwo(v), 0};
}
template <GenericTwoIndexVector T>
void setSimd3xy(T& v, const platform::SIMD3<double>& lanes) {
    indexOne(v) = lanes[0];
    indexTwo(v) = lanes[1];
}
template <GenericTwoIndexVector T>
platform::SIMD3<double> simd3xz(const T& v) {
    return {indexOne(v), 0, indexTwo(v)};
}
template <GenericTwoIndexVector T>
void setSimd3xz(T& v, const platform::SIMD3<double>& lanes) {
    indexOne(v) = lanes[0];
    indexTwo(v) = lanes[2];
}

template <GenericTwoIndexVector T>
CGPoint point(const T& v) {
    return {indexOne(v), indexTwo(v)};
}
template <GenericTwoIndexVector T>
CGSize size(const T& v) {
    return {indexOne(v), indexTwo(v)};
}
template <GenericTwoIndexVector T>
CGVector vector(const T& v) {
    return {indexOne(v), indexTwo(v)};
}

template <GenericTwoIndexVector T>
T negate(const T& v) {
    return makeTwoIndex<T>(-indexOne(v), -indexTwo(v));
}

template <GenericTwoIndexVector T>
T abs(const T& v) {
    return makeTwoIndex<T>(std::fabs(indexOne(v)), std::fabs(indexTwo(v)));
}

}  // namespace curvatel

// The operators live beside the platform types so that argument-dependent lookup finds
// them wherever this header is included. The left operand fixes the result type; the
// right may be any member of the family or a scalar.
namespace platform {

#define CURVATEL_TWO_INDEX_OPERATOR(op, assign)                                                  \
    template <curvatel::GenericTwoIndexVector L, curvatel::GenericTwoIndexVector R>              \
    L operator op(const L& lhs, const R& rhs) {                                                  \
        return curvatel::makeTwoIndex<L>(curvatel::indexOne(lhs) op curvatel::indexOne(rhs),     \
                                         curvatel::indexTwo(lhs) op curvatel::indexTwo(rhs));    \
    }                                                                                            \
    template <curvatel::GenericTwoIndexVector L>                                                 \
    L operator op(const L& lhs, CGFloat s) {                                                     \
        return curvatel::makeTwoIndex<L>(curvatel::indexOne(lhs) op s,                           \
                                         curvatel::indexTwo(lhs) op s);                          \
    }                                                                                            \
    template <curvatel::GenericTwoIndexVector L, curvatel::GenericTwoIndexVector R>              \
    L& operator assign(L& lhs, const R& rhs) {                                                   \
        curvatel::indexOne(lhs) = curvatel::indexOne(lhs) op curvatel::indexOne(rhs);            \
        curvatel::indexTwo(lhs) = curvatel::indexTwo(lhs) op curvatel::indexTwo(rhs);            \
        return lhs;                                                                              \
    }                                                                                            \
    template <curvatel::GenericTwoIndexVector L>                                                 \
    L& operator assign(L& lhs, CGFloat s) {                                                      \
        curvatel::indexOne(lhs) = curvatel::indexOne(lhs) op s;                                  \
        curvatel::indexTwo(lhs) = curvatel::indexTwo(lhs) op s;                                  \
        return lhs;                                                                              \
    }

CURVATEL_TWO_INDEX_OPERATOR(+, +=)
CURVATEL_TWO_INDEX_OPERATOR(-, -=)
CURVATEL_TWO_INDEX_OPERATOR(*, *=)
CURVATEL_TWO_INDEX_OPERATOR(/, /=)

#undef CURVATEL_TWO_INDEX_OPERATOR

template <curvatel::GenericTwoIndexVector T>
T operator-(const T& v) {
    return curvatel::negate(v);
}

}  // namespace platform
