/*
 * Counts the panel's rows from a screenshot of its rectangle: each separate run of lines that
 * holds the close button's red is one row.
 */
#include "PanelRows.h"

#include "e2e/Screenshot.h"

namespace quillary::bench {
namespace {

// The close button's red.
constexpr std::uint32_t closeButtonRed = 0xFF5F57;

}  // namespace

std::size_t rowsOnScreen(xcb_connection_t* connection, const platform::X11Rect& panel) {
    const platform::ArgbImage shot = e2e::grabScreen(connection, panel);
    std::size_t bands = 0;
    bool inBand = false;
    for (std::uint32_t y = 0; y < shot.height; ++y) {
        bool red = false;
        for (std::uint32_t x = 0; x < shot.width && !red; ++x) {
            red = e2e::isNear(shot.pixels[y * shot.width + x], closeButtonRed, 24);
        }
        // A run counts once, at its first red line; a line without red ends it.
        if (red && !inBand) ++bands;
        inBand = red;
    }
    return bands;
}

}  // namespace quillary::bench
