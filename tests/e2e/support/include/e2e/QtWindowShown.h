#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <cstddef>
#include <cstdint>

#include "e2e/Screenshot.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

// When a window of this process's Qt is really shown: where the server has put it and what it
// shows, against what Qt believes. A window manager may move a window as it frames it, and Qt
// learns of that from an event of its own connection: until it has handled it, a widget's
// places on the screen are where Qt asked the window to go, not where it is; and a window is
// mapped before its first paint reaches the server. Header-only, so that the support library
// links no toolkit.
namespace quillary::e2e {

// The window's own area (without the window manager's frame) as the server has it, in root
// coordinates; empty when the window is gone.
inline platform::X11Rect placeOnServer(platform::X11Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.xcb();
    const platform::XcbPtr<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, connection.root(), 0, 0), nullptr)};
    const platform::XcbPtr<xcb_get_geometry_reply_t> size{
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)};
    if (!origin || !size) return {};
    return {origin->dst_x, origin->dst_y, size->width, size->height};
}

// The widget's area on the screen as Qt has it.
inline platform::X11Rect placeInQt(const QWidget* widget) {
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y(), static_cast<std::uint32_t>(widget->width()),
            static_cast<std::uint32_t>(widget->height())};
}

// Whether the pixels are those Qt draws for the widget now: its first paint has reached the
// server, and no change since is still on its way.
inline bool showsAsPainted(QWidget* widget, const platform::ArgbImage& shown) {
    const QImage painted = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!shown.isWhole() || painted.width() != static_cast<int>(shown.width) ||
        painted.height() != static_cast<int>(shown.height)) {
        return false;
    }
    for (int y = 0; y < painted.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(painted.constScanLine(y));
        const std::uint32_t* server = shown.pixels.data() + static_cast<std::size_t>(y) * shown.width;
        for (int x = 0; x < painted.width(); ++x) {
            if (((row[x] ^ server[x]) & 0xFFFFFFu) != 0) return false;
        }
    }
    return true;
}

// Whether the server has the widget's window where Qt has it, painted as Qt paints it.
inline bool shownAsQtHasIt(platform::X11Connection& connection, QWidget* widget) {
    const platform::X11Rect placed =
        placeOnServer(connection, static_cast<xcb_window_t>(widget->winId()));
    return placed == placeInQt(widget) &&
           showsAsPainted(widget, grabScreen(connection.xcb(), placed));
}

}  // namespace quillary::e2e
