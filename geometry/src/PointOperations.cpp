#include "Curvatel/PointOperations.h"

#include <cmath>

#include "platform/values/NumberText.h"

namespace curvatel {

namespace {

// Each component times 1 / length; a zero vector gives NaN components.
CGVector unit(const CGVector& v) {
    const double inverse = 1.0 / std::sqrt(v.dx * v.dx + v.dy * v.dy);
    return {v.dx * inverse, v.dy * inverse};
}

double facingCosine(const CGPoint& self, const CGPoint& other, const CGVector& facing) {
    const CGVector u1 = unit(facing);
    const CGVector u2 = unit(vector(self - other));
    return u1.dx * u2.dx + u1.dy * u2.dy;
}

}  // namespace

double distanceSquared(const CGPoint& a, const CGPoint& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

double distance(const CGPoint& self, const CGPoint& to) {
    return std::sqrt(distanceSquared(self, to));
}

bool distanceIsWithin(const CGPoint& self, const CGPoint& to, double r) {
    return distanceSquared(self, to) <= r * r;
}

bool distanceIs(const CGPoint& self, const CGPoint& to, double r, double slop) {
    return std::fabs(r * r - distanceSquared(self, to)) <= slop;
}

CGVector vectorFacing(const CGPoint& self, const CGPoint& to, bool normalized) {
    const CGVector v{to.x - self.x, to.y - self.y};
    return normalized ? unit(v) : v;
}

CGPoint interpolation(const CGPoint& self, const CGPoint& to, double t, bool clamped) {
    if (clamped) {
        if (t >= 1 || std::isnan(t)) {
            t = 1;
        } else if (t < 0) {
            t = 0;
        }
    }
    return {self.x + (to.x - self.x) * t, self.y + (to.y - self.y) * t};
}

CGPoint steppedToward(const CGPoint& self, const CGPoint& toward, double interval,
                      double speed) {
    const double reach = interval * speed;
    if (distanceSquared(self, toward) <= reach * reach) {
        return toward;
    }
    const CGVector u = unit({toward.x - self.x, toward.y - self.y});
    return {self.x + interval * (speed * u.dx), self.y + interval * (speed * u.dy)};
}

void stepToward(CGPoint& self, const CGPoint& toward, double interval, double speed) {
    self = steppedToward(self, toward, interval, speed);
}

CGPoint steppedWithNormalizedVector(const CGPoint& self, const CGVector& v, double interval,
                                    CGFloat speed) {
    return {self.x + interval * (v.dx * speed), self.y + interval * (v.dy * speed)};
}

void stepWithNormalizedVector(CGPoint& self, const CGVector& v, double interval, CGFloat speed) {
    self = steppedWithNormalizedVector(self, v, interval, speed);
}

CGPoint steppedWithVector(const CGPoint& self, const CGVector& v, double interval) {
    return {self.x + v.dx * interval, self.y + v.dy * interval};
}

void stepWithVector(CGPoint& self, const CGVector& v, double interval) {
    self = steppedWithVector(self, v, interval);
}

bool isBehind(const CGPoint& self, const CGPoint& point2, const CGVector& facing,
              CGFloat latitude) {
    return facingCosine(self, point2, facing) < latitude;
}

bool isInFront(const CGPoint& self, const CGPoint& of, const CGVector& facing, CGFloat latitude) {
    return facingCosine(self, of, facing) > -latitude;
}

std::string description(const CGPoint& point) {
    return "(" + platform::numberText(point.x) + ", " + platform::numberText(point.y) + ")";
}

}  // namespace curvatel
