/*
 * Finds marks in a panel screenshot and exchanges _NET_WM_PING messages with a window.
 * panelButtonMarks groups consecutive rows that hold pixels near a colour into bands and gives one
 * mark per band. panelRowMarks applies that to the close button's red. sendPing and pingAnswer are
 * matched through the serial the message carries.
 */
#include "e2e/PanelProbes.h"

#include "e2e/Screenshot.h"

namespace quillary::e2e {

std::vector<RowMark> panelRowMarks(const platform::ArgbImage& panel) {
    return panelButtonMarks(panel, closeButtonRed);
}

std::vector<RowMark> panelButtonMarks(const platform::ArgbImage& panel, std::uint32_t colour) {
    std::vector<RowMark> found;
    int bandTop = -1;
    long sumX = 0, count = 0;
    // y runs one past the last row so that a band touching the bottom edge is still closed: there
    // the inner loop does nothing and lineCount stays 0.
    for (std::uint32_t y = 0; y <= panel.height; ++y) {
        long lineSum = 0, lineCount = 0;
        for (std::uint32_t x = 0; y < panel.height && x < panel.width; ++x) {
            if (isNear(panel.pixels[y * panel.width + x], colour, 24)) {
                lineSum += x;
                ++lineCount;
            }
        }
        if (lineCount > 0) {
            if (bandTop < 0) bandTop = static_cast<int>(y);
            sumX += lineSum;
            count += lineCount;
        } else if (bandTop >= 0) {
            found.push_back(
                {static_cast<int>(sumX / count), (bandTop + static_cast<int>(y) - 1) / 2});
            bandTop = -1;
            sumX = count = 0;
        }
    }
    return found;
}

void sendPing(platform::X11Connection& connection, xcb_window_t window, std::uint32_t serial) {
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = connection.atom("WM_PROTOCOLS");
    ping.data.data32[0] = connection.atom("_NET_WM_PING");
    ping.data.data32[1] = serial;
    ping.data.data32[2] = window;
    // With no event mask, the server sends the event to the client that created the window.
    xcb_send_event(connection.xcb(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ping));
    connection.flush();
}

std::optional<std::uint32_t> pingAnswer(platform::X11Connection& connection,
                                        const xcb_generic_event_t& event) {
    // The mask drops the bit the server sets on events delivered through SendEvent.
    if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return std::nullopt;
    const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
    if (message.format != 32 || message.data.data32[0] != connection.atom("_NET_WM_PING")) {
        return std::nullopt;
    }
    return message.data.data32[1];
}

}  // namespace quillary::e2e
