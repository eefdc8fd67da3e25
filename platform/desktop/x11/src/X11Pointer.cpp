#include "platform/desktop/x11/X11Pointer.h"

#include "platform/x11/XcbReply.h"

namespace platform {

X11Pointer::X11Pointer(std::shared_ptr<X11Connection> connection, Conversion toScreen)
    : connection_(std::move(connection)), toScreen_(std::move(toScreen)) {}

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
    if (std::optional<CGPoint> root = rootLocation()) {
        last_ = toScreen_ ? toScreen_(*root) : *root;
    }
    return last_;
}

std::shared_ptr<X11Pointer> makeX11Pointer(std::shared_ptr<X11Connection> connection,
                                           X11Pointer::Conversion toScreen) {
    return std::make_shared<X11Pointer>(std::move(connection), std::move(toScreen));
}

}  // namespace platform
