#pragma once

#include "Curvatel/TwoIndexVector.h"

// A vector as a direction with a speed (its length). Unlike the plain unit-vector rule,
// the zero vector normalises to the fixed direction (0, 1) and its speed cannot be set.

namespace curvatel {

// (0, 1) for the zero vector, otherwise each component times 1 / length.
CGVector normalized(const CGVector& v);

// (-dx, -dy).
CGVector inverted(const CGVector& v);

// |1 - (dx^2 + dy^2)| <= 0.000001.
bool isNormal(const CGVector& v);

// The length; 0.0 for the zero vector.
double speed(const CGVector& v);

// The unit vector times `speed`; the zero vector stays (0, 0).
void setSpeed(CGVector& v, double speed);

// init(fromRadian:) and init(fromDegree:) (cos, sin); degrees convert with the constant
// pi / 180, never with the settable degree factor.
CGVector vectorFromRadian(CGFloat radians);
CGVector vectorFromDegree(CGFloat degrees);

}  // namespace curvatel
