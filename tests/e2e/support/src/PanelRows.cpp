/*
 * Finds one mark per horizontal band of pixels near the close button's red in a panel image: the
 * mean column of the band's matching pixels and the middle row of the band.
 */
#include "e2e/PanelRows.h"

#include "e2e/Screenshot.h"

namespace quillary::e2e {

std::vector<RowMark> panelRowMarks(const platform::ArgbImage& panel) {
    std::vector<RowMark> found;
    int bandTop = -1;
    long sumX = 0, count = 0;
    // Scanning through y equal to height closes a band that reaches the bottom row, because that
    // pass matches nothing.
    for (std::uint32_t y = 0; y <= panel.height; ++y) {
        long lineSum = 0, lineCount = 0;
        for (std::uint32_t x = 0; y < panel.height && x < panel.width; ++x) {
            if (isNear(panel.pixels[y * panel.width + x], closeButtonRed, 24)) {
                lineSum += x;
                ++lineCount;
            }
        }
        if (lineCount > 0) {
            if (bandTop < 0) bandTop = static_cast<int>(y);
            sumX += lineSum;
            count += lineCount;
        } else if (bandTop >= 0) {
            found.push_back({static_cast<int>(sumX / count), (bandTop + static_cast<int>(y) - 1) / 2});
            bandTop = -1;
            sumX = count = 0;
        }
    }
    return found;
}

}  // namespace quillary::e2e
