#pragma once

#include "platform/formats/Codable.h"
#include "platform/values/Geometry.h"

namespace platform {

// The standard coded form of a point: an unkeyed pair, x then y. Elements after the second
// are not read.
template <>
struct Coding<CGPoint> {
    static void encode(const CGPoint& point, Encoder& encoder) {
        auto container = encoder.unkeyedContainer();
        container.encode(point.x);
        container.encode(point.y);
    }
    static CGPoint decode(const Decoder& decoder) {
        auto container = decoder.unkeyedContainer();
        const double x = container.decode<double>();
        const double y = container.decode<double>();
        return {x, y};
    }
};

}  // namespace platform
