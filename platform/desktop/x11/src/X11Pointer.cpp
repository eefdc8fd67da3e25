#include "platform/desktop/x11/X11Pointer.h"

#include <xcb/randr.h>

#include <cstdint>
#include <utility>

#include "platform/values/Signal.h"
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
    tellPlaceChange();
    return last_;
}

Pointer::Place X11Pointer::place() const {
    const X11MonitorReader::Reading reading = monitors_.read();
    tellPlaceChange();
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

// What follows the changes of the pointer's room: a watcher notes each change the moment it is
// read off the connection, and whoever comes first tells it, the delivery or a reading.
struct X11Pointer::PlaceChanges {
    Signal<> observers;
    bool pending = false;
    X11Subscription watcher;
    X11Subscription delivery;

    void tell() {
        if (std::exchange(pending, false)) observers.emit();
    }
};

namespace {

// Whether the event is RandR's change of the pointer's room; a change of the screen's size is
// taken into what the connection's set-up told of the screen, as RandR leaves to its clients
// (turned as the screen is).
bool changesMonitors(const xcb_generic_event_t& event, std::uint8_t randrEvents, xcb_window_t root,
                     xcb_screen_t& screen) {
    const std::uint8_t type = eventType(event);
    if (randrEvents != 0 && type == randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
        const auto& change = reinterpret_cast<const xcb_randr_screen_change_notify_event_t&>(event);
        if (change.root != root) return false;
        const bool turned =
            (change.rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0;
        screen.width_in_pixels = turned ? change.height : change.width;
        screen.height_in_pixels = turned ? change.width : change.height;
        screen.width_in_millimeters = turned ? change.mheight : change.mwidth;
        screen.height_in_millimeters = turned ? change.mwidth : change.mheight;
        return true;
    }
    return randrEvents != 0 && type == randrEvents + XCB_RANDR_NOTIFY;
}

}  // namespace

Cancellable X11Pointer::observePlaceChanges(std::function<void()> changed) {
    if (!placeChanges_) {
        placeChanges_ = std::make_shared<PlaceChanges>();
        xcb_connection_t* xcb = connection_->xcb();
        const xcb_window_t root = connection_->root();
        // Asked of the server when the monitor reader was made: known by now.
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(xcb, &xcb_randr_id);
        const std::uint8_t randrEvents = randr && randr->present ? randr->first_event : 0;
        if (randrEvents != 0) {
            xcb_randr_select_input(xcb, root,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        }
        connection_->selectEvents(root, XCB_EVENT_MASK_PROPERTY_CHANGE);
        connection_->flush();
        xcb_screen_t* screen = connection_->screen();
        std::weak_ptr<PlaceChanges> weak = placeChanges_;
        placeChanges_->watcher = connection_->watch(
            [weak, randrEvents, root, screen](const xcb_generic_event_t& event) {
                auto changes = weak.lock();
                if (changes && changesMonitors(event, randrEvents, root, *screen)) {
                    changes->pending = true;
                }
            });
        monitors_.onChange([weak] {
            if (auto changes = weak.lock()) changes->pending = true;
        });
        placeChanges_->delivery = connection_->subscribe([weak](const xcb_generic_event_t&) {
            if (auto changes = weak.lock()) changes->tell();
        });
    }
    return placeChanges_->observers.connect(std::move(changed));
}

void X11Pointer::tellPlaceChange() const {
    if (placeChanges_) placeChanges_->tell();
}

std::shared_ptr<X11Pointer> makeX11Pointer(std::shared_ptr<X11Connection> connection,
                                           X11Pointer::Conversion toScreen) {
    return std::make_shared<X11Pointer>(std::move(connection), std::move(toScreen));
}

}  // namespace platform
