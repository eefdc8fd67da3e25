#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Curvatel/Segment.h"
#include "platform/values/AffineTransform.h"
#include "platform/values/Path.h"

// A platform path as a list of self-contained segments, each starting where the previous
// one ended, and the whole-path operations on that list. Nothing is cached: every call
// walks the path anew.

namespace curvatel {

// The path's segments in element order. The first segment has no start point. A close
// ends at the start of its subpath, which is taken from the end of the segment before the
// first move, line or curve after the beginning or after a close; it is (0, 0) when there
// is none. An element type outside 0-4 adds nothing and prints
// "Unknown path element type: <type text> <number>" on standard output.
std::vector<Segment> segments(const platform::CGPath& path);

// The sum of the segments' lengths, in order (0 for an empty path or list).
double length(const platform::CGPath& path);
double length(const std::vector<Segment>& segments);

// The segments' path-data texts joined by one space ("" for an empty path).
std::string svgString(const platform::CGPath& path);

// The point at fraction p (limited to [0, 1], NaN as 0) of the path's length: the end of
// the segment whose running length equals the target exactly, else the point inside the
// first segment whose running length passes it; absent when none does.
std::optional<CGPoint> percentAlongPath(const platform::CGPath& path, double p);

// The translation part (tx, ty) of a transform.
CGPoint offset(const platform::CGAffineTransform& transform);

}  // namespace curvatel
