#include "platform/desktop/x11/X11Monitors.h"

#include <xcb/randr.h>
#include <xcb/xinerama.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "X11Docks.h"
#include "platform/x11/XcbReply.h"

namespace platform {
namespace {

// Desktops a work-area property is read for at most: 4 numbers each.
constexpr std::uint32_t workAreaDesktops = 64;
// Monitors the work areas of a desktop are read for at most: 4 numbers each.
constexpr std::uint32_t workAreaMonitors = 64;
// Readings in a row while changes keep coming.
constexpr int readingAttempts = 3;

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

// The work areas a window manager publishes of its monitors on a desktop.
std::vector<X11Rect> workAreasIn(const xcb_get_property_reply_t* reply) {
    std::vector<X11Rect> areas;
    if (!reply) return areas;
    const std::optional<X11Property> property = toProperty(*reply);
    if (!property) return areas;
    const std::vector<std::uint32_t> items = property->values32();
    // An area left empty has no size, or one below none: metacity and marco publish -1 for a
    // monitor that a strut on an inner edge reaches over.
    const auto empty = [](std::uint32_t size) {
        return size == 0 || size > std::uint32_t{std::numeric_limits<std::int32_t>::max()};
    };
    for (std::size_t at = 0; at + 4 <= items.size(); at += 4) {
        if (empty(items[at + 2]) || empty(items[at + 3])) continue;
        areas.push_back(X11Rect{static_cast<std::int32_t>(items[at]),
                                static_cast<std::int32_t>(items[at + 1]), items[at + 2],
                                items[at + 3]});
    }
    return areas;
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

std::optional<X11Rect> X11Monitors::monitorWorkAreaAt(double x, double y) const {
    const X11Rect monitor = monitorAt(x, y);
    std::optional<X11Rect> own;
    std::uint64_t covered = 0;
    for (const X11Rect& area : monitorWorkAreas) {
        const std::optional<X11Rect> within = intersection(monitor, area);
        if (!within) continue;
        const std::uint64_t size = std::uint64_t{within->width} * within->height;
        if (size > covered) own = within, covered = size;
    }
    return own;
}

X11Rect X11Monitors::workAreaAt(double x, double y) const {
    if (const std::optional<X11Rect> own = monitorWorkAreaAt(x, y)) return *own;
    const X11Rect monitor = monitorAt(x, y);
    if (struts.empty()) {
        if (workArea) return intersection(monitor, *workArea).value_or(monitor);
        return monitor;
    }
    const std::int64_t monitorRight = std::int64_t{monitor.x} + monitor.width;
    const std::int64_t monitorBottom = std::int64_t{monitor.y} + monitor.height;
    const std::int64_t screenRight = std::int64_t{screen.x} + screen.width;
    const std::int64_t screenBottom = std::int64_t{screen.y} + screen.height;
    // Whether a strut of that width, over the stretch [start, end] of an edge, is along the
    // monitor's own edge: the stretch meets the monitor's [alongFrom, alongTo), and the strut,
    // reaching from the screen's edge to `reach`, ends inside the monitor's [from, to).
    const auto ownEdge = [](std::uint32_t width, std::uint32_t start, std::uint32_t end,
                            std::int64_t alongFrom, std::int64_t alongTo, std::int64_t reach,
                            std::int64_t from, std::int64_t to) {
        return width > 0 && start < alongTo && end >= alongFrom && reach > from && reach < to;
    };
    std::int64_t left = monitor.x, top = monitor.y, right = monitorRight, bottom = monitorBottom;
    for (const X11Strut& s : struts) {
        const std::int64_t reachTop = screen.y + std::int64_t{s.top};
        const std::int64_t reachBottom = screenBottom - s.bottom;
        const std::int64_t reachLeft = screen.x + std::int64_t{s.left};
        const std::int64_t reachRight = screenRight - s.right;
        if (ownEdge(s.top, s.topStartX, s.topEndX, monitor.x, monitorRight, reachTop, monitor.y,
                    monitorBottom)) {
            top = std::max(top, reachTop);
        }
        if (ownEdge(s.bottom, s.bottomStartX, s.bottomEndX, monitor.x, monitorRight, reachBottom,
                    monitor.y, monitorBottom)) {
            bottom = std::min(bottom, reachBottom);
        }
        if (ownEdge(s.left, s.leftStartY, s.leftEndY, monitor.y, monitorBottom, reachLeft,
                    monitor.x, monitorRight)) {
            left = std::max(left, reachLeft);
        }
        if (ownEdge(s.right, s.rightStartY, s.rightEndY, monitor.y, monitorBottom, reachRight,
                    monitor.x, monitorRight)) {
            right = std::min(right, reachRight);
        }
    }
    if (right <= left || bottom <= top) return monitor;
    return X11Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::uint32_t>(right - left),
                   static_cast<std::uint32_t>(bottom - top)};
}

X11MonitorReader::X11MonitorReader(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)), docks_(std::make_unique<X11Docks>(connection_)) {
    // Asked of the server once, at the first use of each; asked for now, it is known by then.
    xcb_prefetch_extension_data(connection_->xcb(), &xcb_randr_id);
    xcb_prefetch_extension_data(connection_->xcb(), &xcb_xinerama_id);
    // The reader outlives its watch.
    watch_ = connection_->watch([this](const xcb_generic_event_t& event) {
        if (!changes(event)) return;
        ++changesNoted_;
        if (changed_) changed_();
    });
}

X11MonitorReader::~X11MonitorReader() = default;

void X11MonitorReader::onChange(std::function<void()> changed) { changed_ = std::move(changed); }

bool X11MonitorReader::changes(const xcb_generic_event_t& event) {
    // Every event goes to the docks, which keep what they follow up to date.
    const bool docks = docks_->note(event);
    if (eventType(event) != XCB_PROPERTY_NOTIFY) return docks;
    const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (property.window != connection_->root()) return docks;
    xcb_ewmh_connection_t* ewmh = connection_->ewmh();
    const xcb_atom_t atom = property.atom;
    return docks || atom == ewmh->_NET_WORKAREA || atom == ewmh->_NET_CURRENT_DESKTOP ||
           atom == ewmh->_NET_SUPPORTED ||
           (atom != XCB_NONE && atom == monitorWorkAreasAtom_);
}

X11MonitorReader::Reading X11MonitorReader::read() {
    // A change noted while reading may be newer than what was read (the events that come with
    // the replies are read off the connection last): read again, a few times at most.
    Reading reading;
    for (int attempt = 0; attempt < readingAttempts; ++attempt) {
        const std::uint64_t noted = changesNoted_;
        reading = readOnce();
        if (changesNoted_ == noted) break;
    }
    return reading;
}

X11MonitorReader::Reading X11MonitorReader::readOnce() {
    xcb_connection_t* xcb = connection_->xcb();
    const xcb_window_t root = connection_->root();
    xcb_ewmh_connection_t* ewmh = connection_->ewmh();
    Reading reading;
    reading.monitors.screen = X11Rect{0, 0, connection_->screen()->width_in_pixels,
                                      connection_->screen()->height_in_pixels};
    if (connection_->hasError()) return reading;
    // None where the connection broke: the property of no atom is one no window has.
    const auto atomNamed = [&](const std::string& name) -> xcb_atom_t {
        try {
            return connection_->atom(name);
        } catch (const X11Error&) {
            return XCB_NONE;
        }
    };
    if (monitorWorkAreasSupport_ == XCB_NONE) {
        monitorWorkAreasSupport_ = atomNamed("_GTK_WORKAREAS");
        monitorWorkAreasAtom_ = atomNamed("_GTK_WORKAREAS_D0");
    }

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
    const xcb_get_property_cookie_t supported = xcb_get_property(
        xcb, 0, root, ewmh->_NET_SUPPORTED, XCB_ATOM_ATOM, 0, std::uint32_t{1} << 12);
    // Those of the desktop current at the last reading, which is most likely current still.
    xcb_get_property_cookie_t monitorAreas = xcb_get_property(
        xcb, 0, root, monitorWorkAreasAtom_, XCB_ATOM_CARDINAL, 0, 4 * workAreaMonitors);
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
    // A window manager that no longer runs may have left its work areas behind: they count
    // only while the one running says it publishes them.
    bool publishesMonitorAreas = false;
    if (auto reply = replyOrNothing(xcb, xcb_get_property_reply, supported)) {
        if (const std::optional<X11Property> atoms = toProperty(*reply)) {
            const std::vector<std::uint32_t> items = atoms->values32();
            publishesMonitorAreas = std::find(items.begin(), items.end(),
                                              monitorWorkAreasSupport_) != items.end();
        }
    }
    auto monitorAreasReply = replyOrNothing(xcb, xcb_get_property_reply, monitorAreas);
    if (auto reply = replyOrNothing(xcb, xcb_query_pointer_reply, pointer)) {
        reading.pointer =
            CGPoint{static_cast<CGFloat>(reply->root_x), static_cast<CGFloat>(reply->root_y)};
    }
    if (publishesMonitorAreas && current != desktop_) {
        // Another desktop has come: its own areas, in one more round trip.
        desktop_ = current;
        monitorWorkAreasAtom_ = atomNamed("_GTK_WORKAREAS_D" + std::to_string(current));
        monitorAreas = xcb_get_property(xcb, 0, root, monitorWorkAreasAtom_, XCB_ATOM_CARDINAL, 0,
                                        4 * workAreaMonitors);
        monitorAreasReply = replyOrNothing(xcb, xcb_get_property_reply, monitorAreas);
    }
    if (publishesMonitorAreas) {
        reading.monitors.monitorWorkAreas = workAreasIn(monitorAreasReply.get());
    }
    // Without the window manager's own, the docks and bars keep the edges of their own
    // monitors, as their struts say.
    if (!reading.pointer ||
        !reading.monitors.monitorWorkAreaAt(reading.pointer->x, reading.pointer->y)) {
        reading.monitors.struts = docks_->struts();
    }
    // The round trips may have read events that the socket will not announce.
    connection_->collectQueuedEvents();
    return reading;
}

}  // namespace platform
