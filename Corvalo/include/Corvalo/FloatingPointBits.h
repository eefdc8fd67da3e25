#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace corvalo {

// The unsigned integer as wide as a floating-point type, which holds its IEEE 754 bits.
template <class F>
struct BitRepresentationOf {};
template <>
struct BitRepresentationOf<float> {
    using type = std::uint32_t;
};
template <>
struct BitRepresentationOf<double> {
    using type = std::uint64_t;
};
#ifdef __FLT16_MANT_DIG__
template <>
struct BitRepresentationOf<_Float16> {
    using type = std::uint16_t;
};
#endif

template <class F>
using BitRepresentation = typename BitRepresentationOf<F>::type;

// The binary floating-point types whose bits can be reached: 32- and 64-bit floats, and the
// 16-bit float where the compiler provides one.
template <class F>
concept FixedWidthFloatingPoint = requires {
    typename BitRepresentation<F>;
}
&&sizeof(F) == sizeof(BitRepresentation<F>);

namespace detail {

template <class U>
constexpr U byteSwap(U value) {
    if constexpr (sizeof(U) == 2) {
        return __builtin_bswap16(value);
    } else if constexpr (sizeof(U) == 4) {
        return __builtin_bswap32(value);
    } else {
        return __builtin_bswap64(value);
    }
}

}  // namespace detail

// The raw bits: sign, exponent and significand exactly as stored, NaN payloads included.
template <FixedWidthFloatingPoint F>
constexpr BitRepresentation<F> bitPattern(F value) {
    return std::bit_cast<BitRepresentation<F>>(value);
}

// The bit pattern in big-endian byte order, read as an integer on this processor.
template <FixedWidthFloatingPoint F>
constexpr BitRepresentation<F> bigEndian(F value) {
    if constexpr (std::endian::native == std::endian::big) {
        return bitPattern(value);
    } else {
        return detail::byteSwap(bitPattern(value));
    }
}

// The bit pattern in little-endian byte order, read as an integer on this processor.
template <FixedWidthFloatingPoint F>
constexpr BitRepresentation<F> littleEndian(F value) {
    if constexpr (std::endian::native == std::endian::little) {
        return bitPattern(value);
    } else {
        return detail::byteSwap(bitPattern(value));
    }
}

// The bit pattern with its bytes reversed, whatever the processor.
template <FixedWidthFloatingPoint F>
constexpr BitRepresentation<F> byteSwapped(F value) {
    return detail::byteSwap(bitPattern(value));
}

// Zero bits above the highest set bit of the pattern (the full width for +0.0).
template <FixedWidthFloatingPoint F>
constexpr int leadingZeroBitCount(F value) {
    return std::countl_zero(bitPattern(value));
}

// Set bits of the pattern.
template <FixedWidthFloatingPoint F>
constexpr int nonzeroBitCount(F value) {
    return std::popcount(bitPattern(value));
}

// Whether |value - other|, computed in the type's own precision, is at most the tolerance. Any
// NaN, including the difference of two equal infinities, makes the answer false.
template <class F>
requires std::floating_point<F> || FixedWidthFloatingPoint<F>
constexpr bool isWithinTolerance(F value, F other, F tolerance) {
    const F difference = static_cast<F>(value - other);
    const F magnitude = difference < F(0) ? static_cast<F>(-difference) : difference;
    return magnitude <= tolerance;
}

}  // namespace corvalo
