#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/desktop/x11/X11Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {

// The struts of the docks and bars shown (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT), followed
// as they come, go and change, so that a reading asks the server only about what changed.
//
// Where a strut may be: on a window at the top of the tree (a child of the root: a bar the
// window manager leaves alone, or of its own), on a child of one (a dock in the frame the
// window manager made for it), or on a window the window manager lists (_NET_CLIENT_LIST),
// however deep its frames put it. A strut counts while its window is shown (viewable).
//
// Following starts with the first reading, which looks at all of them: then the root's
// changes (windows coming to its top, leaving it, the client list) and those of every window
// looked at (its struts, and a holder's being shown or not) are selected, and each event that
// may change the struts is noted, without a request, as it is read off the connection. A
// window noted is looked at again at the next reading, in one or two round trips for all of
// them; nothing is asked while nothing changed. Owning thread of the connection only.
class X11Docks {
public:
    explicit X11Docks(std::shared_ptr<X11Connection> connection);
    X11Docks(const X11Docks&) = delete;
    X11Docks& operator=(const X11Docks&) = delete;

    // Takes note of an event as it is read off the connection: true when it may change what
    // struts() answers. Makes no request.
    bool note(const xcb_generic_event_t& event);
    // The struts of the windows shown now.
    std::vector<X11Strut> struts();

private:
    // A window that has a strut, shown or not.
    struct Holder {
        X11Strut strut;
        bool shown = false;
        // Its ancestor at the top of the tree (itself when it is there); none until known.
        xcb_window_t top = XCB_NONE;
    };

    void start();
    // Looks at the windows at the top of the tree and at the children of those shown without a
    // strut, and at other windows on their own.
    void look(const std::vector<xcb_window_t>& tops, std::vector<xcb_window_t> others);
    // Reads whether each window has a strut and is shown, and keeps what it found. `top` is the
    // ancestor at the top of the tree of all of them, or none when not known (then each that is
    // at the top itself is taken as its own). Returns those shown without a strut.
    std::vector<xcb_window_t> examine(const std::vector<xcb_window_t>& windows, bool atTop,
                                      xcb_window_t top);
    // Finds the top of the holders whose top is not known, a level a round trip.
    void findTops();
    std::vector<xcb_window_t> clientList();
    // Hides the holders in the window at the top of the tree; true when one was shown.
    bool hideWithin(xcb_window_t top);

    std::shared_ptr<X11Connection> connection_;
    xcb_window_t root_;
    xcb_atom_t strut_ = XCB_NONE;
    xcb_atom_t strutPartial_ = XCB_NONE;
    xcb_atom_t clientListAtom_ = XCB_NONE;
    bool following_ = false;
    std::unordered_map<xcb_window_t, Holder> holders_;
    // Noted since the last reading: windows that came to the top of the tree, other windows to
    // look at again, and whether the client list changed.
    std::set<xcb_window_t> newTops_;
    std::set<xcb_window_t> changed_;
    bool clientListChanged_ = false;
    // The client list as last read, sorted.
    std::vector<xcb_window_t> listed_;
};

}  // namespace platform
