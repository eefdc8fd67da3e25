#pragma once

namespace quillary::ui {

// The standard room, in pixels, around a window's content and between views stacked in it,
// shared by every window so that they keep one rhythm.
inline constexpr int defaultPadding = 16;
inline constexpr int stackSpacing = 16;

}  // namespace quillary::ui
