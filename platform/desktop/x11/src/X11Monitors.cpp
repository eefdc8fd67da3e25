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

std::optional<X11Strut> X11Strut::fromItems(const std::vector<std::uint32_t>& items,
                                            std::uint32_t screenWidth, std::uint32_t screenHeight) {
    if (items.size() >= 12) {
        return X11Strut{items[0], items[1], items[2], items[3], items[4],  items[5],
                        items[6], items[7], items[8], items[9], items[10], items[11]};
    }
    if (items.size() < 4) return std::nullopt;
    const std::uint32_t lastX = screenWidth > 0 ? screenWidth - 1 : 0;
    const std::uint32_t lastY = screenHeight > 0 ? screenHeight - 1 : 0;
    return X11Strut{items[0], items[1], items[2], items[3], 0, lastY, 0, lastY, 0, lastX, 0, lastX};
}

X11Rect X11Monitors::workAreaAt(double x, double y) const {
    const X11Rect monitor = monitorAt(x, y);
    if (workArea) return intersection(monitor, *workArea).value_or(monitor);
    // Each strut is measured from the screen's edge, and holds for the stretch of it that it
    // covers: it takes from the monitor what it reaches of it.
    std::int64_t left = monitor.x, top = monitor.y;
    std::int64_t right = left + monitor.width, bottom = top + monitor.height;
    const std::int64_t screenRight = std::int64_t{screen.x} + screen.width;
    const std::int64_t screenBottom = std::int64_t{screen.y} + screen.height;
    const auto meets = [](std::int64_t from, std::int64_t to, std::uint32_t start,
                          std::uint32_t end) { return start < to && end >= from; };
    for (const X11Strut& strut : struts) {
        if (strut.top > 0 && meets(monitor.x, right, strut.topStartX, strut.topEndX)) {
            top = std::max<std::int64_t>(top, screen.y + std::int64_t{strut.top});
        }
        if (strut.bottom > 0 && meets(monitor.x, right, strut.bottomStartX, strut.bottomEndX)) {
            bottom = std::min<std::int64_t>(bottom, screenBottom - strut.bottom);
        }
        if (strut.left > 0 && meets(monitor.y, bottom, strut.leftStartY, strut.leftEndY)) {
            left = std::max<std::int64_t>(left, screen.x + std::int64_t{strut.left});
        }
        if (strut.right > 0 && meets(monitor.y, bottom, strut.rightStartY, strut.rightEndY)) {
            right = std::min<std::int64_t>(right, screenRight - strut.right);
        }
    }
    if (right <= left || bottom <= top) return monitor;
    return X11Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::uint32_t>(right - left),
                   static_cast<std::uint32_t>(bottom - top)};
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
    // A window manager that publishes no work area may still keep its bars and docks out of
    // the windows' way: their struts say where they are.
    if (!reading.monitors.workArea) reading.monitors.struts = readStruts();
    // The round trip may have read events that the socket will not announce.
    connection_->collectQueuedEvents();
    return reading;
}

std::vector<X11Strut> X11MonitorReader::readStruts() {
    xcb_connection_t* xcb = connection_->xcb();
    const xcb_window_t root = connection_->root();
    xcb_ewmh_connection_t* ewmh = connection_->ewmh();
    const xcb_screen_t* screen = connection_->screen();
    const auto children = [&](const std::vector<xcb_window_t>& parents) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t parent : parents) cookies.push_back(xcb_query_tree(xcb, parent));
        std::vector<xcb_window_t> found;
        for (xcb_query_tree_cookie_t cookie : cookies) {
            if (auto reply = replyOrNothing(xcb, xcb_query_tree_reply, cookie)) {
                const xcb_window_t* first = xcb_query_tree_children(reply.get());
                found.insert(found.end(), first,
                             first + xcb_query_tree_children_length(reply.get()));
            }
        }
        return found;
    };
    // Bars of the window manager's own and docks it leaves alone are children of the root;
    // docks it takes in are in its list, or in a frame of its own, a child of the root.
    const xcb_get_property_cookie_t listed = xcb_get_property(
        xcb, 0, root, ewmh->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, std::uint32_t{1} << 16);
    std::vector<xcb_window_t> windows = children({root});
    if (auto reply = replyOrNothing(xcb, xcb_get_property_reply, listed);
        reply && reply->format == 32) {
        const auto* clients = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        windows.insert(windows.end(), clients,
                       clients + xcb_get_property_value_length(reply.get()) / 4);
    }
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());

    std::vector<X11Strut> struts;
    // Collects the struts of the shown windows; returns those shown without one that a window
    // manager may have framed a dock in.
    const auto collect = [&](const std::vector<xcb_window_t>& candidates) {
        struct Asked {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t partial;
            xcb_get_property_cookie_t whole;
        };
        std::vector<Asked> asked;
        asked.reserve(candidates.size());
        for (xcb_window_t window : candidates) {
            asked.push_back(
                {xcb_get_window_attributes(xcb, window),
                 xcb_get_property(xcb, 0, window, ewmh->_NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 0,
                                  12),
                 xcb_get_property(xcb, 0, window, ewmh->_NET_WM_STRUT, XCB_ATOM_CARDINAL, 0, 4)});
        }
        const auto items = [&](xcb_get_property_cookie_t cookie) {
            std::vector<std::uint32_t> values;
            if (auto reply = replyOrNothing(xcb, xcb_get_property_reply, cookie);
                reply && reply->format == 32) {
                const auto* data =
                    static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
                values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
            }
            return values;
        };
        std::vector<xcb_window_t> frames;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            // Every reply is taken, or xcb would keep it.
            auto attributes =
                replyOrNothing(xcb, xcb_get_window_attributes_reply, asked[i].attributes);
            const std::vector<std::uint32_t> partial = items(asked[i].partial);
            const std::vector<std::uint32_t> whole = items(asked[i].whole);
            // Only a window shown keeps its edge.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            // The partial strut, when a window has both, says more.
            if (auto strut =
                    X11Strut::fromItems(partial.size() >= 12 ? partial : whole,
                                        screen->width_in_pixels, screen->height_in_pixels)) {
                struts.push_back(*strut);
            } else {
                // Frames may bypass the window manager themselves (i3's do).
                frames.push_back(candidates[i]);
            }
        }
        return frames;
    };
    collect(children(collect(windows)));
    return struts;
}

}  // namespace platform
