#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PropertyCache.h"
#include "platform/x11/X11Windows.h"

namespace platform {

// Requests to the window manager about other clients' windows, named for what a user wants
// done with them. Each sends the client message that EWMH or ICCCM defines for it, marked as
// coming from a pager (source indication 2) and stamped with the time of the user's input it
// answers, so that focus-stealing prevention lets a user's request through, and returns once
// it is sent. The window manager and the window's client carry it out in their own time, or
// refuse, and the caller waits for neither: a window manager that is busy or stopped, or a
// client that hangs, holds nobody up. The change shows in the window's properties when it
// comes, and a caller that follows their events hears of it then; a read right after the call
// sees the state as it was.
//
// Reads of a window that no longer exists throw X11Error (windowGone), as X11Windows' reads
// do; a broken connection throws X11Error (connectionLost).
class X11WindowActions {
public:
    // The X server time of the user's input that the program is answering (the toolkit's
    // last input event, such as the click on a row), or XCB_CURRENT_TIME when it knows of
    // none: the requests then carry the server's current time.
    using UserTime = std::function<xcb_timestamp_t()>;

    // With a cache, what the actions read of the windows and of the root is remembered there
    // (the caller follows the windows it wants remembered).
    explicit X11WindowActions(X11Connection& connection, UserTime userTime = {},
                              std::shared_ptr<X11PropertyCache> cache = {});

    // Asks for the window to be raised and given the focus; a minimised window comes back,
    // and a window on another desktop is reached as a pager reaches it: its desktop is shown
    // first, since some window managers only mark such a window as demanding attention when
    // asked to activate it.
    void activate(xcb_window_t window);
    // Whether the window's client can be asked to close it: it takes requests to close
    // (WM_DELETE_WINDOW). Any other way to close a window is to end its client, which may
    // lose what the user has not saved, so a window that does not take them is not closed.
    bool canClose(xcb_window_t window);
    // Asks the window's client to close it: through the window manager where it supports
    // _NET_CLOSE_WINDOW, else as ICCCM does (WM_DELETE_WINDOW, sent to the client). The client
    // decides how (it may ask to save first) and when. False, and nothing asked, when the
    // window cannot be asked (canClose); true for a window gone already.
    bool close(xcb_window_t window);
    // Asks for the window to be minimised, or brought back from its icon; nothing when it
    // already is so. Besides ICCCM's request (WM_CHANGE_STATE), a window manager that marks
    // minimised windows hidden is asked to add or remove that state, as some heed only that.
    void setMinimized(xcb_window_t window, bool minimized);
    // Asks for the window to fill the screen both ways, or, when it does so already, to leave
    // that state. Half-maximised counts as not maximised.
    void toggleMaximized(xcb_window_t window);
    // Asks for the window to enter or leave full screen; nothing when it already is so.
    void setFullScreen(xcb_window_t window, bool fullScreen);
    void toggleFullScreen(xcb_window_t window);

private:
    // The timestamp of a request on the user's behalf.
    xcb_timestamp_t requestTime();
    // Asks for the window's desktop to be shown when another one is.
    void bringDesktopOf(xcb_window_t window, xcb_timestamp_t time);

    X11Connection& connection_;
    UserTime userTime_;
    X11Windows windows_;
    xcb_atom_t wmChangeState_ = XCB_NONE;
    xcb_atom_t wmDeleteWindow_ = XCB_NONE;
};

}  // namespace platform
