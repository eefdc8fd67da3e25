#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/values/Path.h"

// The sampled view of a path: its elements as plain values, and a chain of sections in
// which each section owns its successor and refers back to its predecessor, so that it
// can find where it starts and measure itself by sampling its curve.

namespace curvatel {

using platform::CGPoint;

// One drawing element; the first point of every case with points is its end point.
class PathElement {
public:
    struct MoveTo {
        CGPoint point;
        friend bool operator==(const MoveTo&, const MoveTo&) = default;
    };
    struct AddLineTo {
        CGPoint point;
        friend bool operator==(const AddLineTo&, const AddLineTo&) = default;
    };
    struct AddQuadCurveTo {
        CGPoint point;
        CGPoint controlPoint;
        friend bool operator==(const AddQuadCurveTo&, const AddQuadCurveTo&) = default;
    };
    struct AddCurveTo {
        CGPoint point;
        CGPoint controlPoint1;
        CGPoint controlPoint2;
        friend bool operator==(const AddCurveTo&, const AddCurveTo&) = default;
    };
    struct Close {
        friend bool operator==(const Close&, const Close&) = default;
    };
    using Value = std::variant<MoveTo, AddLineTo, AddQuadCurveTo, AddCurveTo, Close>;

    static PathElement moveTo(CGPoint point) { return PathElement(MoveTo{point}); }
    static PathElement addLineTo(CGPoint point) { return PathElement(AddLineTo{point}); }
    static PathElement addQuadCurveTo(CGPoint point, CGPoint controlPoint) {
        return PathElement(AddQuadCurveTo{point, controlPoint});
    }
    static PathElement addCurveTo(CGPoint point, CGPoint controlPoint1, CGPoint controlPoint2) {
        return PathElement(AddCurveTo{point, controlPoint1, controlPoint2});
    }
    static PathElement close() { return PathElement(Close{}); }

    const Value& value() const { return value_; }
    // The end point; absent for a close.
    std::optional<CGPoint> point() const;

    friend bool operator==(const PathElement&, const PathElement&) = default;

private:
    explicit PathElement(Value value) : value_(value) {}
    Value value_;
};

// The path's elements in walk order. An element type outside 0-4 adds nothing and prints
// "Unknown path element type: <type text> <number>" on standard output.
std::vector<PathElement> elements(const platform::CGPath& path);

class PathSection;
using PathSections = std::vector<std::shared_ptr<PathSection>>;

// A new chain of sections, one per element, in order.
PathSections sections(const platform::CGPath& path);

// One element linked into its path. A section belongs to the thread that built it.
class PathSection {
public:
    explicit PathSection(PathElement element) : element_(std::move(element)) {}
    // Frees the owned chain in a loop, not by recursion, stopping at the first successor
    // that is still referenced elsewhere: chains of any length can be dropped.
    ~PathSection();
    PathSection(const PathSection&) = delete;
    PathSection& operator=(const PathSection&) = delete;

    const PathElement& element() const { return element_; }
    const std::shared_ptr<PathSection>& next() const { return next_; }
    // Absent once the predecessor has been destroyed.
    std::shared_ptr<PathSection> previous() const { return previous_.lock(); }

    // pointAlongCurve(at:): the point of the section's curve at parameter t. A line
    // limits t to [0, 1] (NaN as 1); curves use t unchanged. Absent without a start
    // point and for a move or close.
    std::optional<CGPoint> pointAlongCurve(double t) const;

    // Exact for a line; for a curve, the sum of curveResolution chords; 0 without a start
    // point and for a move or close.
    double length() const;

    // pointAlongCurve(atPercent:precalculatedLength:): the point at fraction f (limited to
    // [0, 1], NaN as 0) of the section's length, found by walking the sampled chords. A
    // first section that is a move gives its own point.
    std::optional<CGPoint> pointAlongCurveAtPercent(
        double f, std::optional<double> precalculatedLength = std::nullopt) const;

    // Samples per curve section. Process-wide and atomic so that a change never races a
    // measurement on another thread; a negative value counts as 0.
    static inline std::atomic<std::int64_t> curveResolution{100};

private:
    friend PathSections sections(const platform::CGPath& path);

    // The predecessor's end point; absent without a live predecessor or after a close.
    std::optional<CGPoint> startPoint() const;

    PathElement element_;
    std::shared_ptr<PathSection> next_;
    std::weak_ptr<PathSection> previous_;
};

// The sum of the sections' lengths, in list order (0 for an empty list).
double length(const PathSections& sections);

// pointAlongPath(atPercent:precalculatedLength:): the point at fraction f (limited to
// [0, 1], NaN as 0) of the path, measured against `precalculatedLength` or else the sum of
// the section lengths; absent for an empty path.
std::optional<CGPoint> pointAlongPath(const platform::CGPath& path, double f,
                                      std::optional<double> precalculatedLength = std::nullopt);

}  // namespace curvatel
