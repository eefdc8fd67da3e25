#pragma once

#include <concepts>

namespace curvatel {

#if defined(__FLT16_MAX__)
// The 16-bit IEEE float, where the compiler offers it.
using Float16 = _Float16;
#define CURVATEL_HAS_FLOAT16 1
#endif

// The binary floating-point types of the package: 16- (where available), 32- and 64-bit.
template <class T>
concept BinaryFloatingPoint = std::same_as<T, float> || std::same_as<T, double>
#if defined(CURVATEL_HAS_FLOAT16)
                              || std::same_as<T, Float16>
#endif
    ;

// Fixed-width signed and unsigned integers; a truth value is not a number here.
template <class T>
concept BinaryInteger = std::integral<T> && !std::same_as<T, bool>;

}  // namespace curvatel
