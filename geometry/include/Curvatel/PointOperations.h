#pragma once

#include <functional>
#include <string>

#include "Curvatel/Hashing.h"
#include "Curvatel/TwoIndexVector.h"

// A point as a moving position in the plane: distances, interpolation, stepping and
// front/behind tests. Plain IEEE arithmetic throughout, each operation rounded on its
// own, so points far apart give an infinite distance rather than a rescaled one.

namespace curvatel {

// The squared Euclidean distance: dx*dx + dy*dy with dx = a.x - b.x, dy = a.y - b.y.
double distanceSquared(const CGPoint& a, const CGPoint& b);

// distance(to:): the square root of the squared distance.
double distance(const CGPoint& self, const CGPoint& to);

// distance(to:isWithin:): squared distance <= r * r.
bool distanceIsWithin(const CGPoint& self, const CGPoint& to, double r);

// distance(to:is:slop:): |r * r - squared distance| <= slop.
bool distanceIs(const CGPoint& self, const CGPoint& to, double r, double slop);

// vector(facing:normalized:): to - self, scaled to length 1 when asked (NaN for a zero
// vector).
CGVector vectorFacing(const CGPoint& self, const CGPoint& to, bool normalized);

// interpolation(to:tValue:clamped:) and interpolation(to:location:clipped:): the point at
// fraction t from self to `to`; when clamped, t >= 1 or NaN counts as 1 and t < 0 as 0.
CGPoint interpolation(const CGPoint& self, const CGPoint& to, double t, bool clamped);

// stepped(toward:interval:speed:): `toward` itself when it lies within |interval * speed|,
// otherwise self moved that far along the unit vector towards it.
CGPoint steppedToward(const CGPoint& self, const CGPoint& toward, double interval, double speed);
void stepToward(CGPoint& self, const CGPoint& toward, double interval, double speed);

// stepped(withNormalizedVector:interval:speed:): self + interval * (v * speed); v is used
// as given.
CGPoint steppedWithNormalizedVector(const CGPoint& self, const CGVector& v, double interval,
                                    CGFloat speed);
void stepWithNormalizedVector(CGPoint& self, const CGVector& v, double interval, CGFloat speed);

// stepped(withVector:interval:): self + v * interval.
CGPoint steppedWithVector(const CGPoint& self, const CGVector& v, double interval);
void stepWithVector(CGPoint& self, const CGVector& v, double interval);

// The cosine between the unit facing vector and the unit vector from `other` to self:
// isBehind is cosine < latitude, isInFront is cosine > -latitude; both false for NaN.
bool isBehind(const CGPoint& self, const CGPoint& point2, const CGVector& facing,
              CGFloat latitude);
bool isInFront(const CGPoint& self, const CGPoint& of, const CGVector& facing, CGFloat latitude);

// "(x, y)" in the standard number text, e.g. "(1.0, 2.5)".
std::string description(const CGPoint& point);

}  // namespace curvatel

template <>
struct std::hash<platform::CGPoint> {
    std::size_t operator()(const platform::CGPoint& p) const noexcept {
        curvatel::HashFeeder h;
        h.feed(p.x);
        h.feed(p.y);
        return h.value();
    }
};

template <>
struct std::hash<platform::CGVector> {
    std::size_t operator()(const platform::CGVector& v) const noexcept {
        curvatel::HashFeeder h;
        h.feed(v.dx);
        h.feed(v.dy);
        return h.value();
    }
};
