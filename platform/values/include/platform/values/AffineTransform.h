#pragma once

#include "platform/values/Geometry.h"

namespace platform {

// A 2-D affine transform [a b 0; c d 0; tx ty 1] mapping (x, y) to
// (a x + c y + tx, b x + d y + ty). The default value is the identity.
struct CGAffineTransform {
    CGFloat a = 1;
    CGFloat b = 0;
    CGFloat c = 0;
    CGFloat d = 1;
    CGFloat tx = 0;
    CGFloat ty = 0;
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;

    static CGAffineTransform translation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
};

}  // namespace platform
