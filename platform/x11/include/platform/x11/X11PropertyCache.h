#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace platform {

// Properties of windows remembered between reads. A window is followed once its changes reach
// this connection (PropertyNotify, and DestroyNotify for a window other than the root); a
// property of a followed window is asked of the server once, and again only after the server
// said it changed or the window was destroyed. The events are taken note of as they are read
// off the connection, so after X11Connection::catchUp everything remembered is as current as
// the server. A property of a window that is not followed is always asked of the server.
// Owning thread of the connection only.
class X11PropertyCache {
public:
    explicit X11PropertyCache(const std::shared_ptr<X11Connection>& connection);
    X11PropertyCache(const X11PropertyCache&) = delete;
    X11PropertyCache& operator=(const X11PropertyCache&) = delete;

    // Selects the window's changes and remembers its properties from now on. A window found
    // gone is asked of the server again.
    void follow(xcb_window_t window);
    // Forgets the window's properties and remembers none of it any more (its events stay
    // selected).
    void unfollow(xcb_window_t window);
    bool follows(xcb_window_t window) const { return windows_.contains(window); }

    // What is remembered of a property: its value (none when the window does not have it),
    // whatever its type.
    struct Remembered {
        std::optional<X11Property> value;
        // Words read; more than that were there unless `complete`.
        std::uint32_t words = 0;
        bool complete = true;
    };

    // Asks the server, all requests sent before any reply is awaited (readProperties), for each
    // property of a followed window that is not remembered with at least the words wanted. The
    // type asked for plays no part: a property is remembered whatever its type. A window found
    // gone is remembered as such until its DestroyNotify.
    void fetch(const std::vector<X11PropertyRequest>& wanted);
    // What is remembered of the property, read with at least maxWords words; null when nothing
    // is. Throws X11Error (windowGone) for a followed window found gone.
    const Remembered* remembered(xcb_window_t window, xcb_atom_t atom,
                                 std::uint32_t maxWords) const;

private:
    struct Window {
        bool gone = false;
        std::unordered_map<xcb_atom_t, Remembered> properties;
    };

    void note(const xcb_generic_event_t& event);

    X11Connection& connection_;
    std::unordered_map<xcb_window_t, Window> windows_;
    X11Subscription watch_;
};

}  // namespace platform
