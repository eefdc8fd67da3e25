/*
 * Sends pager-style window-management requests (activate, minimise or restore, full screen,
 * maximise, close) to the window manager as EWMH or ICCCM client messages. Current state is read
 * through an X11Windows built on the same connection and property cache, and most actions skip the
 * request when the window already has the wanted state. Each request is stamped by requestTime:
 * the UserTime callback's value when it gives one, else the server's time. Every action ends by
 * flushing the connection, so requests leave at once rather than waiting in xcb's output buffer.
 */
#include "platform/x11/X11WindowActions.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/x11/X11Error.h"

namespace platform {

namespace {

// EWMH source indication for every request sent here: it marks them as coming from a pager-like
// tool rather than from the application that owns the window.
constexpr auto pagerSource = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;

// An ICCCM client message about the window, of the type with its first two words.
xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type,
                                         std::uint32_t first, std::uint32_t second = 0) {
    // The whole 32-byte event goes to the server as raw bytes, so it is zeroed first: data words
    // beyond the two set, and any padding, go out as zeros rather than stack garbage.
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the receiver read the data as five 32-bit words, of which only the first two
    // are filled.
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    return message;
}

}  // namespace

// Both ICCCM atoms are interned once here, so sending a message needs no round trip. windows_
// shares the cache given, so reads made by the actions see what other users of that cache have
// fetched.
X11WindowActions::X11WindowActions(X11Connection& connection, UserTime userTime,
                                   std::shared_ptr<X11PropertyCache> cache)
    : connection_(connection),
      userTime_(std::move(userTime)),
      windows_(connection, std::move(cache)),
      wmChangeState_(connection.atom("WM_CHANGE_STATE")),
      wmDeleteWindow_(connection.atom("WM_DELETE_WINDOW")) {}

// A callback that returns XCB_CURRENT_TIME (zero) knows no real user time, so it counts the same
// as having no callback, and the server's time is used instead.
xcb_timestamp_t X11WindowActions::requestTime() {
    if (userTime_) {
        if (const xcb_timestamp_t time = userTime_(); time != XCB_CURRENT_TIME) return time;
    }
    return connection_.serverTime();
}

// The desktop switch is queued before the activation, so it reaches the window manager first. The
// last argument tells the window manager which window was active when the request was made.
void X11WindowActions::activate(xcb_window_t window) {
    const xcb_timestamp_t time = requestTime();
    bringDesktopOf(window, time);
    xcb_ewmh_request_change_active_window(connection_.ewmh(), connection_.screenNumber(), window,
                                          pagerSource, time, windows_.activeWindow());
    connection_.flush();
}

// Both properties come back from one batch, so this costs at most a single round trip, or none
// when the cache already knows them.
void X11WindowActions::bringDesktopOf(xcb_window_t window, xcb_timestamp_t time) {
    xcb_ewmh_connection_t* e = connection_.ewmh();
    const std::vector<X11PropertyRead> read =
        windows_.properties({{window, e->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL},
                             {connection_.root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL}});
    // A window gone meanwhile has no desktop to show; the window manager ignores its activation.
    if (read[0].gone || !read[0].value || !read[1].value) return;
    const std::vector<std::uint32_t> desktop = read[0].value->values32();
    const std::vector<std::uint32_t> current = read[1].value->values32();
    // Nothing to do for a sticky window (allDesktops) or one already on the shown desktop.
    // Example: desktop 2 while desktop 0 is shown asks to show desktop 2.
    if (desktop.empty() || current.empty() || desktop[0] == X11Windows::allDesktops ||
        desktop[0] == current[0]) {
        return;
    }
    // The window manager handles its messages in order: the desktop is shown by the time it
    // activates the window.
    xcb_ewmh_request_change_current_desktop(e, connection_.screenNumber(), desktop[0], time);
}

void X11WindowActions::setMinimized(xcb_window_t window, bool minimized) {
    // When the window is already in the wanted state, no request is sent. isMinimized decides
    // that, using the hidden state or WM_STATE.
    if (windows_.isMinimized(window) == minimized) return;
    xcb_ewmh_connection_t* e = connection_.ewmh();
    if (windows_.supports(e->_NET_WM_STATE_HIDDEN)) {
        // Asked before the activation, which such a window manager refuses a hidden window.
        xcb_ewmh_request_change_wm_state(e, connection_.screenNumber(), window,
                                         minimized ? XCB_EWMH_WM_STATE_ADD
                                                   : XCB_EWMH_WM_STATE_REMOVE,
                                         e->_NET_WM_STATE_HIDDEN, XCB_NONE, pagerSource);
    }
    // A window being minimised also gets the ICCCM iconify request, whether or not the hidden
    // state was added above.
    if (!minimized) {
        // Activating a window is how a pager brings it back from its icon.
        activate(window);
    } else {
        // ICCCM asks a client to request iconification through WM_CHANGE_STATE with IconicState in
        // the first word.
        const xcb_client_message_event_t message =
            clientMessage(window, wmChangeState_, X11Windows::iconicState);
        // Sent to the root with the substructure masks so that the window manager, which selects
        // substructure redirect there, receives it. Propagate is off.
        xcb_send_event(connection_.xcb(), 0, connection_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        connection_.flush();
    }
}

void X11WindowActions::setFullScreen(xcb_window_t window, bool fullScreen) {
    xcb_atom_t state = connection_.ewmh()->_NET_WM_STATE_FULLSCREEN;
    // Returns early when the window already has the wanted state, so no redundant add or remove is
    // sent.
    if (windows_.hasState(window, state) == fullScreen) return;
    xcb_ewmh_request_change_wm_state(connection_.ewmh(), connection_.screenNumber(), window,
                                     fullScreen ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                     state, XCB_NONE, pagerSource);
    connection_.flush();
}

void X11WindowActions::toggleFullScreen(xcb_window_t window) {
    // The state is read here and again in setFullScreen. With a cache the second read is normally
    // answered without a round trip.
    bool fullScreen = windows_.hasState(window, connection_.ewmh()->_NET_WM_STATE_FULLSCREEN);
    setFullScreen(window, !fullScreen);
}

void X11WindowActions::toggleMaximized(xcb_window_t window) {
    xcb_ewmh_connection_t* e = connection_.ewmh();
    // isMaximized needs both axes. So a window maximised on one axis only counts as not maximised,
    // and gets both states added rather than removed.
    bool wanted = !windows_.isMaximized(window);
    xcb_ewmh_request_change_wm_state(e, connection_.screenNumber(), window,
                                     wanted ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                     e->_NET_WM_STATE_MAXIMIZED_VERT,
                                     e->_NET_WM_STATE_MAXIMIZED_HORZ, pagerSource);
    connection_.flush();
}

// Can throw X11Error, for example when the window has gone, as close shows.
bool X11WindowActions::canClose(xcb_window_t window) { return windows_.takesDeleteRequests(window); }

// Returns false only when the window does not list WM_DELETE_WINDOW in WM_PROTOCOLS. A window that
// has already gone counts as closed.
bool X11WindowActions::close(xcb_window_t window) {
    try {
        if (!canClose(window)) return false;
    } catch (const X11Error& error) {
        // Gone already: nothing is left to close.
        if (error.kind() == X11Error::Kind::windowGone) return true;
        throw;
    }
    const xcb_timestamp_t time = requestTime();
    xcb_ewmh_connection_t* e = connection_.ewmh();
    if (windows_.supports(e->_NET_CLOSE_WINDOW)) {
        // The window manager asks the client as its own close button does.
        xcb_ewmh_request_close_window(e, connection_.screenNumber(), window, time, pagerSource);
    } else {
        // The ICCCM delete request: a WM_PROTOCOLS message whose first word is WM_DELETE_WINDOW
        // and whose second is the timestamp.
        const xcb_client_message_event_t message =
            clientMessage(window, e->WM_PROTOCOLS, wmDeleteWindow_, time);
        // No event mask: the event goes to the client that made the window.
        xcb_send_event(connection_.xcb(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
    }
    connection_.flush();
    return true;
}

}  // namespace platform
