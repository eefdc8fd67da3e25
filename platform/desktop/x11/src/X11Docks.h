#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/desktop/x11/X11Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {

// The struts of the docks and bars shown (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT), kept
// between readings so that a reading asks the server about little more than what is new.
//
// Where a strut may be: on a window at the top of the tree (a child of the root: a bar the
// window manager leaves alone, or of its own), on a child of one (a dock in the frame the
// window manager made for it), or on a window the window manager lists (_NET_CLIENT_LIST),
// however deep its frames put it. A strut counts while its window is shown (viewable).
//
// A reading asks, in one round trip, for the windows at the top of the tree, the client list,
// and the state of the windows known to hold a strut; only the windows new to either list,
// those whose strut changed and those at the top shown since they were hidden are looked at
// further (a round trip or two more). No event of the root's windows is selected: nothing
// reaches this process while windows come and go that it did not hear of before. The events
// that tell of a dock's change (its strut, its or its frame's being shown, a window at the
// top that was hidden shown, a client list changed) are noted as they are read off the
// connection, without a request: a reading costs the same however many windows are hidden
// (another desktop's). Owning thread of the connection only.
class X11Docks {
public:
    explicit X11Docks(std::shared_ptr<X11Connection> connection);
    X11Docks(const X11Docks&) = delete;
    X11Docks& operator=(const X11Docks&) = delete;

    // Takes note of an event as it is read off the connection: true when it may change what
    // struts() answers (a dock came through the client list, changed its strut, was shown or
    // hidden, or went). A bar the window manager does not list is found at the next reading.
    // Makes no request.
    bool note(const xcb_generic_event_t& event);
    // The struts of the windows shown now.
    std::vector<X11Strut> struts();

private:
    // A window that has a strut, shown or not.
    struct Holder {
        X11Strut strut;
        bool shown = false;
        // Its parent, where not the root: the frame whose being shown shows it. Its events are
        // selected too.
        xcb_window_t frame = XCB_NONE;
    };

    // Reads whether each window has a strut and is shown, and keeps what it found, with the
    // frame of each holder. Returns those shown without a strut (at the top of the tree,
    // frames that may hold a dock).
    std::vector<xcb_window_t> examine(const std::vector<xcb_window_t>& windows, bool atTop);
    // Whether the window is a holder, or the frame of one.
    bool concerns(xcb_window_t window) const;

    std::shared_ptr<X11Connection> connection_;
    xcb_window_t root_;
    xcb_atom_t strut_;
    xcb_atom_t strutPartial_;
    xcb_atom_t clientList_;
    bool started_ = false;
    std::unordered_map<xcb_window_t, Holder> holders_;
    // The windows at the top of the tree as last read, and whether each was shown then.
    std::unordered_map<xcb_window_t, bool> tops_;
    // The client list as last read, sorted.
    std::vector<xcb_window_t> listed_;
    // Windows whose strut changed since the last reading.
    std::set<xcb_window_t> changed_;
    // Windows at the top, hidden at the last reading, shown since.
    std::set<xcb_window_t> shownSince_;
};

}  // namespace platform
