#pragma once

#include <cstdint>

namespace platform {

// Plain geometry values in the platform's naming. They compare exactly, field by
// field: callers rely on exact equality, never on a tolerance.
using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGVector {
    CGFloat dx = 0;
    CGFloat dy = 0;
    friend bool operator==(const CGVector&, const CGVector&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;

    // The same rectangle with a non-negative width and height: a negative extent is
    // read as reaching from origin + extent to origin.
    CGRect standardized() const {
        CGRect r = *this;
        if (r.size.width < 0) {
            r.origin.x = r.origin.x + r.size.width;
            r.size.width = -r.size.width;
        }
        if (r.size.height < 0) {
            r.origin.y = r.origin.y + r.size.height;
            r.size.height = -r.size.height;
        }
        return r;
    }

    // Coordinates and extents of the standardized rectangle.
    CGFloat minX() const { return standardized().origin.x; }
    CGFloat midX() const { return minX() + width() * 0.5; }
    CGFloat maxX() const { return minX() + width(); }
    CGFloat minY() const { return standardized().origin.y; }
    CGFloat midY() const { return minY() + height() * 0.5; }
    CGFloat maxY() const { return minY() + height(); }
    CGFloat width() const { return size.width < 0 ? -size.width : size.width; }
    CGFloat height() const { return size.height < 0 ? -size.height : size.height; }
};

// A range of indices: where it starts and how many it covers.
struct CFRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const CFRange&, const CFRange&) = default;
};

}  // namespace platform
