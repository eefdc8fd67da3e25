#pragma once

#include <cstdint>
#include <vector>

#include "platform/values/ArgbImage.h"

namespace quillary::e2e {

// The red of a close button, which marks each row of the panel.
inline constexpr std::uint32_t closeButtonRed = 0xFF5F57;

// The centres of the rows' close buttons in a picture of the panel, from the top, in the
// picture's coordinates: each is a band of lines with that red in them.
struct RowMark {
    int x = 0;
    int y = 0;
};
std::vector<RowMark> panelRowMarks(const platform::ArgbImage& panel);

}  // namespace quillary::e2e
