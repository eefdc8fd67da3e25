#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/values/Geometry.h"

namespace platform {

// The kind of one drawing element of a path. The numbering is fixed: stored and walked
// values outside 0-4 are possible, and a walker must skip what it does not know.
enum class CGPathElementType : std::int32_t {
    moveToPoint = 0,
    addLineToPoint = 1,
    addQuadCurveToPoint = 2,
    addCurveToPoint = 3,
    closeSubpath = 4,
};

// "moveToPoint" ... "closeSubpath", or "CGPathElementType(rawValue: N)" for other values.
std::string describe(CGPathElementType type);

// One element as a walk hands it out. Points in platform order: a quadratic curve gives
// (control, end), a cubic curve (control 1, control 2, end); a close gives none.
struct CGPathElement {
    CGPathElementType type;
    std::span<const CGPoint> points;
};

// A sequence of drawing elements, kept as added.
class CGPath {
public:
    void moveTo(CGPoint point);
    void addLineTo(CGPoint point);
    void addQuadCurveTo(CGPoint control, CGPoint end);
    void addCurveTo(CGPoint control1, CGPoint control2, CGPoint end);
    void closeSubpath();

    // Appends an element as given. A known type must come with exactly its number of
    // points (std::invalid_argument otherwise); any other type value is kept with
    // whatever points it has, so walkers can be shown values they must skip.
    void addElement(CGPathElementType type, std::span<const CGPoint> points);

    bool isEmpty() const { return elements_.empty(); }

    // Calls `visit` once per element, in order. The points stay valid during the call.
    void applyWithBlock(const std::function<void(const CGPathElement&)>& visit) const;

    friend bool operator==(const CGPath&, const CGPath&) = default;

private:
    struct Stored {
        CGPathElementType type;
        std::vector<CGPoint> points;
        friend bool operator==(const Stored&, const Stored&) = default;
    };
    std::vector<Stored> elements_;
};

}  // namespace platform
