#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/values/ArgbImage.h"

namespace platform {

// The icon to show from the items of a _NET_WM_ICON value (width, height, then width ×
// height pixels, for each size the window offers): the largest no wider or higher than
// `largest`, else the smallest. The value comes from another client: an icon whose size
// is zero or runs past the end of the value ends the list. Nothing when no icon is whole.
// The pixels keep the straight (not premultiplied) alpha the window gives them.
std::optional<ArgbImage> chooseWindowIcon(const std::vector<std::uint32_t>& values,
                                          std::uint32_t largest = 256);

}  // namespace platform
