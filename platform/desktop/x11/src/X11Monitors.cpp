#include "platform/desktop/x11/X11Monitors.h"

#include <xcb/randr.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <cstdint>

#include "platform/x11/XcbReply.h"

namespace platform {
namespace {

// Desktops a work-area property is read for at most: 4 numbers each.
constexpr std::uint32_t workAreaDesktops = 64;

const X11Rect* holding(const std::vector<X11Rect>& rects, double x, double y) {
    for (const X11Rect& rect : rects) {
        if (rect.contains(x, y)) return &rect;
    }
    return nullptr;
}

std::optional<X11Rect> intersection(const X11Rect& a, const X11Rect& b) {
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    if (right <= left || bottom <= top) return std::nullopt;
    return X11Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::uint32_t>(right - left),
                   static_cast<std::uint32_t>(bottom - top)};
}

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

}  // namespace

X11Rect X11Monitors::monitorAt(double x, double y) const {
    if (const X11Rect* monitor = holding(randr, x, y)) return *monitor;
    if (const X11Rect* head = holding(xinerama, x, y)) return *head;
    return screen;
}

X11Rect X11Monitors::workAreaAt(double x, double y) const {
    const X11Rect monitor = monitorAt(x, y);
    if (!workArea) return monitor;
    return intersection(monitor, *workArea).value_or(monitor);
}

X11MonitorReader::X11MonitorReader(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
    // Asked of the server once, at the first use of each; asked for now, it is known by then.
    xcb_prefetch_extension_data(connection_->xcb(), &xcb_randr_id);
    xcb_prefetch_extension_data(connection_->xcb(), &xcb_xinerama_id);
}

X11MonitorReader::Reading X11MonitorReader::read() {
    xcb_connection_t* xcb = connection_->xcb();
    const xcb_window_t root = connection_->root();
    xcb_ewmh_connection_t* ewmh = connection_->ewmh();
    Reading reading;
    reading.monitors.screen = X11Rect{0, 0, connection_->screen()->width_in_pixels,
                                      connection_->screen()->height_in_pixels};
    if (connection_->hasError()) return reading;

    // Every request first, then every reply: one round trip in all.
    const xcb_query_extension_reply_t* randrExtension = xcb_get_extension_data(xcb, &xcb_randr_id);
    const xcb_query_extension_reply_t* xineramaExtension =
        xcb_get_extension_data(xcb, &xcb_xinerama_id);
    const bool hasRandr = randrExtension && randrExtension->present;
    const bool hasXinerama = xineramaExtension && xineramaExtension->present;
    std::optional<xcb_randr_query_version_cookie_t> version;
    if (hasRandr && !hasRandrMonitors_) version = xcb_randr_query_version(xcb, 1, 5);
    std::optional<xcb_randr_get_monitors_cookie_t> monitors;
    if (hasRandr && hasRandrMonitors_.value_or(true))
        monitors = xcb_randr_get_monitors(xcb, root, 1);
    std::optional<xcb_xinerama_query_screens_cookie_t> heads;
    if (hasXinerama) heads = xcb_xinerama_query_screens(xcb);
    const xcb_get_property_cookie_t desktop =
        xcb_get_property(xcb, 0, root, ewmh->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 0, 1);
    const xcb_get_property_cookie_t areas = xcb_get_property(
        xcb, 0, root, ewmh->_NET_WORKAREA, XCB_ATOM_CARDINAL, 0, 4 * workAreaDesktops);
    const xcb_query_pointer_cookie_t pointer = xcb_query_pointer(xcb, root);

    if (version) {
        auto reply = replyOrNothing(xcb, xcb_randr_query_version_reply, *version);
        hasRandrMonitors_ = reply && (reply->major_version > 1 ||
                                      (reply->major_version == 1 && reply->minor_version >= 5));
    }
    if (monitors) {
        auto reply = replyOrNothing(xcb, xcb_randr_get_monitors_reply, *monitors);
        if (reply && hasRandrMonitors_.value_or(false)) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                if (it.data->width == 0 || it.data->height == 0) continue;
                reading.monitors.randr.push_back(
                    X11Rect{it.data->x, it.data->y, it.data->width, it.data->height});
            }
        }
    }
    if (heads) {
        if (auto reply = replyOrNothing(xcb, xcb_xinerama_query_screens_reply, *heads)) {
            const xcb_xinerama_screen_info_t* info =
                xcb_xinerama_query_screens_screen_info(reply.get());
            const int count = xcb_xinerama_query_screens_screen_info_length(reply.get());
            for (int i = 0; i < count; ++i) {
                if (info[i].width == 0 || info[i].height == 0) continue;
                reading.monitors.xinerama.push_back(
                    X11Rect{info[i].x_org, info[i].y_org, info[i].width, info[i].height});
            }
        }
    }
    std::uint32_t current = 0;
    if (auto reply = replyOrNothing(xcb, xcb_get_property_reply, desktop);
        reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
        current = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    }
    if (auto reply = replyOrNothing(xcb, xcb_get_property_reply, areas);
        reply && reply->format == 32) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        const auto items =
            static_cast<std::uint32_t>(xcb_get_property_value_length(reply.get())) / 4;
        // A desktop the property does not reach takes the first one's.
        const std::uint32_t at = current < items / 4 ? current * 4 : 0;
        if (items >= 4 && values[at + 2] > 0 && values[at + 3] > 0) {
            reading.monitors.workArea =
                X11Rect{static_cast<std::int32_t>(values[at]),
                        static_cast<std::int32_t>(values[at + 1]), values[at + 2], values[at + 3]};
        }
    }
    if (auto reply = replyOrNothing(xcb, xcb_query_pointer_reply, pointer)) {
        reading.pointer =
            CGPoint{static_cast<CGFloat>(reply->root_x), static_cast<CGFloat>(reply->root_y)};
    }
    // The round trip may have read events that the socket will not announce.
    connection_->collectQueuedEvents();
    return reading;
}

}  // namespace platform
