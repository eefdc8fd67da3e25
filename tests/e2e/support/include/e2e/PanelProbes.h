#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/values/ArgbImage.h"
#include "platform/x11/X11Connection.h"

namespace quillary::e2e {

// What a test reads of the program's panel as any X client can.

// The red of a close button, which marks each row of the panel, and the colours of the other
// buttons of a row, all at full opacity: a button drawn dimmed (one the window does not have,
// or not enabled) shows none of them.
inline constexpr std::uint32_t closeButtonRed = 0xFF5F57;
inline constexpr std::uint32_t minimizeButtonYellow = 0xFEBC2E;
inline constexpr std::uint32_t zoomButtonGreen = 0x28C840;

// The centres of the rows' close buttons in a picture of the panel, from the top, in the
// picture's coordinates: each is a band of lines with that red in them.
struct RowMark {
    int x = 0;
    int y = 0;
};
std::vector<RowMark> panelRowMarks(const platform::ArgbImage& panel);
// The centres of the buttons of that colour, the same way.
std::vector<RowMark> panelButtonMarks(const platform::ArgbImage& panel, std::uint32_t colour);

// Sends the window the window manager's ping (_NET_WM_PING) with the serial. Qt answers it
// from its event queue, in order, to the root window: once the answer is there, the program
// has handled what reached it before.
void sendPing(platform::X11Connection& connection, xcb_window_t window, std::uint32_t serial);
// The serial of the answer to a ping that the event is, if it is one, as the root window
// hears it.
std::optional<std::uint32_t> pingAnswer(platform::X11Connection& connection,
                                        const xcb_generic_event_t& event);

}  // namespace quillary::e2e
