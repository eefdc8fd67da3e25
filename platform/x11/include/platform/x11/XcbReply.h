#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "platform/x11/X11Error.h"

namespace platform {

// Replies and events that xcb allocates with malloc and the caller frees.
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using XcbPtr = std::unique_ptr<T, XcbFree>;

// Waits for the reply to a request and checks it: a protocol error is thrown as X11Error
// (windowGone for BadWindow and BadDrawable), and a reply that never comes because the
// connection broke as connectionLost. Use as takeReply(c, xcb_get_property_reply, cookie).
template <class Reply, class Cookie>
XcbPtr<Reply> takeReply(xcb_connection_t* connection,
                        Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                        Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    XcbPtr<Reply> reply{read(connection, cookie, &error)};
    if (error) {
        XcbPtr<xcb_generic_error_t> owned{error};
        throw X11Error::fromProtocolError(error->error_code);
    }
    if (!reply) throw X11Error(X11Error::Kind::connectionLost, "the X connection was lost");
    return reply;
}

// The reply to a request, or nothing when the server answered with an error (a window gone)
// or not at all (a connection lost): for reads whose failure only means there is nothing to
// tell. Use as replyOrNothing(c, xcb_get_property_reply, cookie).
template <class Reply, class Cookie>
XcbPtr<Reply> replyOrNothing(xcb_connection_t* connection,
                             Reply* (*read)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                             Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    XcbPtr<Reply> reply{read(connection, cookie, &error)};
    XcbPtr<xcb_generic_error_t> failed{error};
    if (failed) return nullptr;
    return reply;
}

}  // namespace platform
