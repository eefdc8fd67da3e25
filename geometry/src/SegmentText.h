#pragma once

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/values/Geometry.h"
#include "platform/values/NumberText.h"

namespace curvatel::detail {

// "x,y": the coordinates of a path-data point, no space.
inline std::string svgPoint(const platform::CGPoint& p) {
    return platform::numberText(p.x) + "," + platform::numberText(p.y);
}

// "(x, y), (x, y)": the start point when present, then the given points.
inline std::string pointList(const std::optional<platform::CGPoint>& start,
                             std::initializer_list<platform::CGPoint> points) {
    std::string out;
    auto append = [&out](const platform::CGPoint& p) {
        if (!out.empty()) out += ", ";
        out += "(" + platform::numberText(p.x) + ", " + platform::numberText(p.y) + ")";
    };
    if (start) append(*start);
    for (const auto& p : points) append(p);
    return out;
}

// Lines and moves limit a parameter to [0, 1], taking NaN as 1.
inline double clampStraight(double p) {
    if (p < 0) return 0;
    if (p >= 1 || std::isnan(p)) return 1;
    return p;
}

// a + (b - a) * t, per coordinate.
inline platform::CGPoint lerp(const platform::CGPoint& a, const platform::CGPoint& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// sqrt(dx * dx + dy * dy): plain IEEE arithmetic, so it overflows to infinity.
inline double pointDistance(const platform::CGPoint& a, const platform::CGPoint& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace curvatel::detail
