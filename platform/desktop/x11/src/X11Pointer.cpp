#include "platform/desktop/x11/X11Pointer.h"

#include "platform/x11/XcbReply.h"

namespace platform {

X11Pointer::X11Pointer(std::shared_ptr<X11Connection> connection, Conversion toScreen)
    : connection_(connection), toScreen_(std::move(toScreen)), monitors_(std::move(connection)) {}

std::optional<CGPoint> X11Pointer::rootLocation() const {
    xcb_connection_t* xcb = connection_->xcb();
    xcb_generic_error_t* error = nullptr;
    XcbPtr<xcb_query_pointer_reply_t> reply{
        xcb_query_pointer_reply(xcb, xcb_query_pointer(xcb, connection_->root()), &error)};
    XcbPtr<xcb_generic_error_t> failed{error};
    // The round trip may have read events that the socket will not announce.
    connection_->collectQueuedEvents();
    if (!reply || failed) return std::nullopt;
    return CGPoint{static_cast<CGFloat>(reply->root_x), static_cast<CGFloat>(reply->root_y)};
}

CGPoint X11Pointer::location() const {
    if (std::optional<CGPoint> root = rootLocation()) last_ = toScreen(*root);
    return last_;
}

Pointer::Place X11Pointer::place() const {
    const X11MonitorReader::Reading reading = monitors_.read();
    if (!reading.pointer) return {last_, std::nullopt};
    last_ = toScreen(*reading.pointer);
    const X11Rect area = reading.monitors.workAreaAt(reading.pointer->x, reading.pointer->y);
    // The far corner is converted as the last pixel inside, which lies on the same monitor,
    // then widened by that pixel's size there.
    const CGPoint first = toScreen({static_cast<CGFloat>(area.x), static_cast<CGFloat>(area.y)});
    const CGPoint last = toScreen({static_cast<CGFloat>(area.x) + area.width - 1,
                                   static_cast<CGFloat>(area.y) + area.height - 1});
    const CGFloat pixelWidth = area.width > 1 ? (last.x - first.x) / (area.width - 1) : 1;
    const CGFloat pixelHeight = area.height > 1 ? (last.y - first.y) / (area.height - 1) : 1;
    return {last_, CGRect{first, {last.x - first.x + pixelWidth, last.y - first.y + pixelHeight}}};
}

std::shared_ptr<X11Pointer> makeX11Pointer(std::shared_ptr<X11Connection> connection,
                                           X11Pointer::Conversion toScreen) {
    return std::make_shared<X11Pointer>(std::move(connection), std::move(toScreen));
}

}  // namespace platform
