#include "Curvatel/VectorOperations.h"

#include <cmath>

namespace curvatel {

CGVector normalized(const CGVector& v) {
    if (v.dx == 0 && v.dy == 0) {
        return {0.0, 1.0};
    }
    const double inverse = 1.0 / std::sqrt(v.dx * v.dx + v.dy * v.dy);
    return {v.dx * inverse, v.dy * inverse};
}

CGVector inverted(const CGVector& v) { return {-v.dx, -v.dy}; }

bool isNormal(const CGVector& v) { return std::fabs(1 - (v.dx * v.dx + v.dy * v.dy)) <= 0.000001; }

double speed(const CGVector& v) {
    if (v.dx == 0 && v.dy == 0) {
        return 0.0;
    }
    return std::sqrt(v.dx * v.dx + v.dy * v.dy);
}

void setSpeed(CGVector& v, double speed) {
    if (v.dx == 0 && v.dy == 0) {
        return;
    }
    const double inverse = 1.0 / std::sqrt(v.dx * v.dx + v.dy * v.dy);
    v = {v.dx * inverse * speed, v.dy * inverse * speed};
}

CGVector vectorFromRadian(CGFloat radians) { return {std::cos(radians), std::sin(radians)}; }

CGVector vectorFromDegree(CGFloat degrees) {
    const CGFloat theta = degrees * 0.017453292519943295;
    return {std::cos(theta), std::sin(theta)};
}

}  // namespace curvatel
