#pragma once

#include "Curvatel/TwoIndexVector.h"

// Sizes as boxes: their centre, mapping points to and from fractions of the box, and
// fitting or filling one box with another while keeping the aspect ratio.

namespace curvatel {

// midPoint: (w * 0.5, h * 0.5).
CGPoint midPoint(const CGSize& size);

// normalPointToAbsolute(normalPoint:) and absolutePointToNormal(absolutePoint:).
CGPoint normalPointToAbsolute(const CGSize& size, const CGPoint& normalPoint);
CGPoint absolutePointToNormal(const CGSize& size, const CGPoint& absolutePoint);

// The smaller and the larger of width and height.
CGFloat min(const CGSize& size);
CGFloat max(const CGSize& size);

// width / height, or 0.0 when the height is zero.
CGFloat aspectRatio(const CGSize& size);

// Scaled by the smaller (fit) or larger (fill) of the ratios box / size per dimension.
// The "down" forms return the size unchanged unless that ratio is below 1.
CGSize scaledToFit(const CGSize& size, const CGSize& within);
CGSize scaledDownToFit(const CGSize& size, const CGSize& within);
CGSize scaledToFill(const CGSize& size, const CGSize& box);
CGSize scaledDownToFill(const CGSize& size, const CGSize& box);

}  // namespace curvatel
