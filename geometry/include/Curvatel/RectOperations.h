#pragma once

#include "Curvatel/Numeric.h"
#include "Curvatel/TwoIndexVector.h"

// Named corners and the centre of a rectangle, read from its standardized form (a
// negative width or height counts as its positive counterpart).

namespace curvatel {

using platform::CGRect;

CGPoint maxXY(const CGRect& rect);
CGPoint minXMaxY(const CGRect& rect);
CGPoint maxXMinY(const CGRect& rect);
CGPoint midPoint(const CGRect& rect);

// init(size:): origin (0, 0) and the given size.
CGRect rectWithSize(const CGSize& size);

// init(scalarOrigin:scalarSize:): origin (a, a) and size (b, b), rounded to CGFloat.
template <BinaryFloatingPoint F>
CGRect rectWithScalars(F scalarOrigin, F scalarSize) {
    const auto a = static_cast<CGFloat>(scalarOrigin);
    const auto b = static_cast<CGFloat>(scalarSize);
    return {{a, a}, {b, b}};
}

}  // namespace curvatel
