#pragma once

#include <string>

#include "platform/x11/X11Windows.h"

namespace quillary::e2e {

// Rectangles on the screen (a window's frame, a monitor, a work area), as tests compare and
// print them.

inline int right(const platform::X11Rect& r) { return r.x + static_cast<int>(r.width); }
inline int bottom(const platform::X11Rect& r) { return r.y + static_cast<int>(r.height); }

inline bool contains(const platform::X11Rect& outer, const platform::X11Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && right(inner) <= right(outer) &&
           bottom(inner) <= bottom(outer);
}

// "x,y widthxheight".
inline std::string describe(const platform::X11Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

}  // namespace quillary::e2e
