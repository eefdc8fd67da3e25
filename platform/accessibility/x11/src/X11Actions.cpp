// Actions and settable attributes of the X11 accessibility backend. Each asks the window
// manager with the client message EWMH or ICCCM defines, marked as coming from a pager
// (source indication 2) so that focus-stealing prevention lets a user's request through,
// then waits briefly for the change to show, so that a read right after the action sees
// the new state.
#include <cstring>

#include "X11AccessibilityBackend.h"

namespace platform::x11ax {

namespace {

constexpr auto pagerSource = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;

std::optional<bool> flag(const AXObject& value) {
    if (const bool* b = value.getIf<bool>()) return *b;
    return std::nullopt;
}

}  // namespace

AXError X11AccessibilityBackend::writeAttribute(ElementId id, const std::string& attribute,
                                                const AXObject& value) {
    auto writable = settable(id.kind, attribute);
    if (!writable || !*writable) return AXError::attributeUnsupported;
    auto wanted = flag(value);
    if (!wanted) return AXError::illegalArgument;
    // The window manager may still list a window its client has just destroyed; asking it
    // to act on that window would be answered by nothing.
    if (id.kind != ElementKind::application) windows_.ensureExists(id.window());
    Clock::duration limit = awaitLimit(id);
    if (attribute == "AXMinimized") return setMinimized(id.window(), *wanted, limit);
    if (attribute == "AXFullScreen") return setFullScreen(id.window(), *wanted, limit);
    if (attribute == "AXFrontmost") {
        // Nothing sends an application to the back; asking for it changes nothing.
        return *wanted ? bringForward(id.pid(), limit) : AXError{AXError::success};
    }
    return AXError::attributeUnsupported;
}

AXError X11AccessibilityBackend::act(ElementId id, const std::string& action) {
    Clock::duration limit = awaitLimit(id);
    if (id.kind != ElementKind::window && !id.isButton()) return AXError::actionUnsupported;
    windows_.ensureExists(id.window());
    if (id.kind == ElementKind::window && action == "AXRaise") {
        return activate(id.window(), limit);
    }
    if (!id.isButton() || action != "AXPress") return AXError::actionUnsupported;
    switch (id.kind) {
        case ElementKind::closeButton:
            return close(id.window(), limit);
        case ElementKind::minimizeButton:
            return setMinimized(id.window(), true, limit);
        case ElementKind::zoomButton:
            return toggleZoom(id.window(), limit);
        case ElementKind::fullScreenButton:
            return setFullScreen(
                id.window(), !hasState(id.window(), connection_->ewmh()->_NET_WM_STATE_FULLSCREEN),
                limit);
        default:
            return AXError::actionUnsupported;
    }
}

void X11AccessibilityBackend::await(Clock::duration limit, const std::function<bool()>& condition) {
    connection_->flush();
    connection_->waitUntil(
        [&] {
            try {
                return condition();
            } catch (const X11Error& error) {
                if (error.kind() == X11Error::Kind::windowGone) return true;
                throw;
            }
        },
        Clock::now() + limit);
}

void X11AccessibilityBackend::requestActivation(xcb_window_t window) {
    xcb_timestamp_t time = connection_->serverTime();
    xcb_ewmh_request_change_active_window(connection_->ewmh(), connection_->screenNumber(), window,
                                          pagerSource, time, windows_.activeWindow());
}

AXError X11AccessibilityBackend::activate(xcb_window_t window, Clock::duration limit) {
    requestActivation(window);
    await(limit, [&] { return windows_.activeWindow() == window; });
    return AXError::success;
}

AXError X11AccessibilityBackend::setMinimized(xcb_window_t window, bool minimized,
                                              Clock::duration limit) {
    if (isMinimized(window) == minimized) return AXError::success;
    if (!minimized) {
        // Activating a window is how a pager brings it back from its icon.
        requestActivation(window);
    } else {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = wmChangeState_;
        message.data.data32[0] = X11Windows::iconicState;
        xcb_send_event(connection_->xcb(), 0, connection_->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    await(limit, [&] { return isMinimized(window) == minimized; });
    return AXError::success;
}

AXError X11AccessibilityBackend::setFullScreen(xcb_window_t window, bool fullScreen,
                                               Clock::duration limit) {
    xcb_atom_t state = connection_->ewmh()->_NET_WM_STATE_FULLSCREEN;
    if (hasState(window, state) == fullScreen) return AXError::success;
    xcb_ewmh_request_change_wm_state(connection_->ewmh(), connection_->screenNumber(), window,
                                     fullScreen ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                     state, XCB_NONE, pagerSource);
    await(limit, [&] { return hasState(window, state) == fullScreen; });
    return AXError::success;
}

AXError X11AccessibilityBackend::toggleZoom(xcb_window_t window, Clock::duration limit) {
    xcb_ewmh_connection_t* e = connection_->ewmh();
    auto maximized = [&] {
        return hasState(window, e->_NET_WM_STATE_MAXIMIZED_VERT) &&
               hasState(window, e->_NET_WM_STATE_MAXIMIZED_HORZ);
    };
    // Half-maximised counts as not maximised: zooming fills the screen both ways.
    bool wanted = !maximized();
    xcb_ewmh_request_change_wm_state(e, connection_->screenNumber(), window,
                                     wanted ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                     e->_NET_WM_STATE_MAXIMIZED_VERT,
                                     e->_NET_WM_STATE_MAXIMIZED_HORZ, pagerSource);
    await(limit, [&] { return maximized() == wanted; });
    return AXError::success;
}

AXError X11AccessibilityBackend::close(xcb_window_t window, Clock::duration limit) {
    xcb_timestamp_t time = connection_->serverTime();
    xcb_ewmh_request_close_window(connection_->ewmh(), connection_->screenNumber(), window, time,
                                  pagerSource);
    // The client decides how to close (it may ask to save first); only its going away
    // within the wait is awaited.
    await(limit, [&] { return !isManaged(window); });
    return AXError::success;
}

AXError X11AccessibilityBackend::bringForward(pid_t pid, Clock::duration limit) {
    if (isFrontmost(pid)) return AXError::success;
    std::optional<xcb_window_t> window = mainWindowOf(pid);
    if (!window) {
        // Only minimised windows: bringing one back brings the application forward.
        std::vector<xcb_window_t> own = windowsOf(pid);
        if (!own.empty()) window = own.back();
    }
    // An application without a window has nothing the window manager could raise.
    if (!window) return AXError::cannotComplete;
    requestActivation(*window);
    await(limit, [&] { return isFrontmost(pid); });
    return AXError::success;
}

}  // namespace platform::x11ax
