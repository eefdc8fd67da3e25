#pragma once

#include <xcb/xcb.h>

#include <functional>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace platform {

// Requests to the window manager about other clients' windows, named for what a user wants
// done with them. Each sends the client message that EWMH or ICCCM defines for it, marked as
// coming from a pager (source indication 2) and stamped with the time of the user's input it
// answers, so that focus-stealing prevention lets a user's request through, then waits at
// most `limit` for the change to show, so that a read right after the call sees the new state.
//
// Waiting in vain is no failure: the request has been made, and the window manager or the
// client may take longer, or refuse. A window that disappears during the wait ends it. Reads
// of a window that no longer exists throw X11Error (windowGone), as X11Windows' reads do; a
// broken connection throws X11Error (connectionLost).
class X11WindowActions {
public:
    using Clock = X11Connection::Clock;
    // The X server time of the user's input that the program is answering (the toolkit's
    // last input event, such as the click on a row), or XCB_CURRENT_TIME when it knows of
    // none: the requests then carry the server's current time.
    using UserTime = std::function<xcb_timestamp_t()>;

    explicit X11WindowActions(X11Connection& connection, UserTime userTime = {});

    // Raises the window and gives it the focus; a minimised window comes back, and a window
    // on another desktop is reached as a pager reaches it: its desktop is shown first, since
    // some window managers only mark such a window as demanding attention when asked to
    // activate it.
    void activate(xcb_window_t window, Clock::duration limit);
    // Asks the window's client to close it; the client decides how (it may ask to save
    // first), so only its going away within the limit is waited for.
    void close(xcb_window_t window, Clock::duration limit);
    // Minimises the window, or brings it back from its icon; nothing when it already is so.
    void setMinimized(xcb_window_t window, bool minimized, Clock::duration limit);
    // Fills the screen both ways, or, when the window does so already, leaves that state.
    // Half-maximised counts as not maximised.
    void toggleMaximized(xcb_window_t window, Clock::duration limit);
    // Enters or leaves full screen; nothing when the window already is so.
    void setFullScreen(xcb_window_t window, bool fullScreen, Clock::duration limit);
    void toggleFullScreen(xcb_window_t window, Clock::duration limit);

    // The parts of activate, for a caller that waits for something else to show (such as
    // its application coming to the front): the request alone, and the wait.
    void requestActivation(xcb_window_t window);
    void awaitChange(Clock::duration limit, const std::function<bool()>& condition);

private:
    // The timestamp of a request on the user's behalf.
    xcb_timestamp_t requestTime();
    // Asks for the window's desktop to be shown when another one is.
    void bringDesktopOf(xcb_window_t window, xcb_timestamp_t time);

    X11Connection& connection_;
    UserTime userTime_;
    X11Windows windows_;
    xcb_atom_t wmChangeState_ = XCB_NONE;
};

}  // namespace platform
