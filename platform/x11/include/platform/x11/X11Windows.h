#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowType.h"

namespace platform {

// The value of a window property as the server holds it.
struct X11Property {
    xcb_atom_t type = XCB_NONE;
    std::uint8_t format = 0;  // 8, 16 or 32 bits per item
    std::vector<std::uint8_t> data;

    // The items of a 32-bit property (cardinals, windows, atoms); empty for other formats.
    std::vector<std::uint32_t> values32() const;
    // The items of a text property in UTF-8 (see X11TextDecoder); empty for a property that
    // is no text.
    std::vector<std::string> texts(X11TextDecoder& decoder) const;
    // Its first item: a title, an identifier. Empty when it has none.
    std::string text(X11TextDecoder& decoder) const;
};

// The property a GetProperty reply holds; nothing when the window does not have it.
std::optional<X11Property> toProperty(const xcb_get_property_reply_t& reply);

// One property of one window to read.
struct X11PropertyRequest {
    xcb_window_t window = XCB_NONE;
    xcb_atom_t atom = XCB_NONE;
    // The type wanted: a property of another type reads as absent. XCB_ATOM_ANY takes any.
    xcb_atom_t type = XCB_ATOM_ANY;
    // At most this many 32-bit words are read.
    std::uint32_t maxWords = 1;
};

// What reading one property found.
struct X11PropertyRead {
    // The window no longer exists.
    bool gone = false;
    // The property; none when the window does not have it, or has it with another type.
    std::optional<X11Property> value;
    // Whether the property held no more than was read.
    bool complete = true;
};

// Reads the properties from the server with every request sent before any reply is awaited, so
// that many cost one round trip. Every reply is taken, even after a failure, or xcb would keep it
// for the connection's lifetime; no event is looked at meanwhile. A window that is gone reads as
// gone; any other failure (a lost connection) is thrown once all replies are taken.
std::vector<X11PropertyRead> readProperties(X11Connection& connection,
                                            const std::vector<X11PropertyRequest>& requests);

class X11PropertyCache;

// A rectangle in root-window coordinates.
struct X11Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool contains(double px, double py) const {
        return px >= x && py >= y && px < x + static_cast<double>(width) &&
               py < y + static_cast<double>(height);
    }
    friend bool operator==(const X11Rect&, const X11Rect&) = default;
};

// Reads of the window state that EWMH and ICCCM window managers and clients publish.
// Without a cache every read asks the server; with one, the properties of the windows it
// follows are asked once and remembered until they change. A read of a window that no longer
// exists throws X11Error (windowGone); a broken connection throws X11Error (connectionLost).
class X11Windows {
public:
    // WM_STATE values.
    static constexpr std::uint32_t withdrawnState = 0;
    static constexpr std::uint32_t normalState = 1;
    static constexpr std::uint32_t iconicState = 3;
    // The desktop of a window shown on every desktop (_NET_WM_DESKTOP).
    static constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

    explicit X11Windows(X11Connection& connection) : connection_(connection) {}
    X11Windows(X11Connection& connection, std::shared_ptr<X11PropertyCache> cache)
        : connection_(connection), cache_(std::move(cache)) {}

    // Asks for each property (window, atom) of a window that the cache follows and does not
    // remember, all requests at once, so that the reads after it need not wait for the
    // server. Does nothing without a cache.
    void prefetch(const std::vector<std::pair<xcb_window_t, xcb_atom_t>>& properties);

    // Each property: those of windows the cache follows through it, the others from the server,
    // all asked at once (see readProperties).
    std::vector<X11PropertyRead> properties(const std::vector<X11PropertyRequest>& requests);

    // The property, or nothing when the window does not have it (or has it with another
    // type than the one asked for). At most maxWords 32-bit words are read.
    std::optional<X11Property> property(xcb_window_t window, xcb_atom_t atom,
                                        xcb_atom_t type = XCB_ATOM_ANY,
                                        std::uint32_t maxWords = 1u << 20);

    // Throws X11Error (windowGone) when the window no longer exists on the server.
    void ensureExists(xcb_window_t window);

    // The windows the window manager manages (_NET_CLIENT_LIST), in its order; empty when
    // no window manager publishes the list.
    std::vector<xcb_window_t> clientList();
    // The same windows from bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<xcb_window_t> clientListStacking();
    // The active window (_NET_ACTIVE_WINDOW), XCB_NONE when there is none.
    xcb_window_t activeWindow();
    // The window an EWMH window manager announces itself with, when its announcement is
    // sound (the window names itself in _NET_SUPPORTING_WM_CHECK too).
    std::optional<xcb_window_t> windowManagerCheckWindow();

    // The process that owns the window: its _NET_WM_PID when that names a process of this
    // machine (its WM_CLIENT_MACHINE names this machine, or no machine), else what the
    // X-Resource extension knows of the client that created it: the process of this machine
    // at the other end of its connection, which for a program of another machine is the one
    // relaying its connection, if any.
    std::optional<pid_t> pid(xcb_window_t window);
    // The same for many windows with the requests pipelined; a window that is gone gives
    // nothing instead of an error, and is added to `gone` when one is given.
    std::vector<std::optional<pid_t>> pids(const std::vector<xcb_window_t>& windows,
                                           std::vector<xcb_window_t>* gone = nullptr);
    // The type of each window (_NET_WM_WINDOW_TYPE, read as windowTypeIn does), with the
    // requests pipelined; nothing for a window that names none EWMH knows. A window that is
    // gone gives nothing, and is added to `gone` when one is given.
    std::vector<std::optional<X11WindowType>> windowTypes(
        const std::vector<xcb_window_t>& windows, std::vector<xcb_window_t>* gone = nullptr);
    // The processes that hold a connection to the display now, as the X-Resource extension
    // knows them (those of this machine); nothing when the server cannot tell.
    std::optional<std::vector<pid_t>> connectedProcesses();

    // _NET_WM_NAME, or WM_NAME when the window has no _NET_WM_NAME.
    std::optional<std::string> title(xcb_window_t window);
    // A list of atoms (_NET_WM_STATE, _NET_WM_WINDOW_TYPE, _NET_WM_ALLOWED_ACTIONS ...).
    std::optional<std::vector<xcb_atom_t>> atoms(xcb_window_t window, xcb_atom_t property);
    // The ICCCM state (WM_STATE), when the window manager has set one.
    std::optional<std::uint32_t> wmState(xcb_window_t window);
    // Whether the window is minimised: hidden (_NET_WM_STATE_HIDDEN) where the window manager
    // says it marks hidden windows so, else iconic (WM_STATE) while on the desktop shown.
    bool isMinimized(xcb_window_t window);
    // Whether the window belongs to one desktop (_NET_WM_DESKTOP) and another one is shown
    // (_NET_CURRENT_DESKTOP).
    bool isOnOtherDesktop(xcb_window_t window);
    // What the running window manager says it supports (_NET_SUPPORTED); nothing when no
    // window manager announces itself soundly, as one that has gone leaves the list behind.
    std::vector<xcb_atom_t> supported();
    bool supports(xcb_atom_t atom);
    // Whether the window's client takes requests to close it (WM_DELETE_WINDOW in its
    // WM_PROTOCOLS).
    bool takesDeleteRequests(xcb_window_t window);
    // Whether the window's _NET_WM_STATE holds the state.
    bool hasState(xcb_window_t window, xcb_atom_t state);
    // Whether the window fills the screen both ways (maximised vertically and horizontally).
    bool isMaximized(xcb_window_t window);
    // Whether the window manager lists the window among the ones it manages.
    bool isManaged(xcb_window_t window);
    // The window's outer frame in root coordinates: the window grown by the frame extents
    // its window manager publishes (_NET_FRAME_EXTENTS).
    X11Rect frame(xcb_window_t window);
    // The same for many windows with the requests pipelined; nothing for a window that is
    // gone.
    std::vector<std::optional<X11Rect>> frames(const std::vector<xcb_window_t>& windows);

private:
    X11Connection& connection_;
    std::shared_ptr<X11PropertyCache> cache_;
};

// A window's outer frame from its position and size in root coordinates and the items of its
// _NET_FRAME_EXTENTS (left, right, top, bottom; ignored unless all four are there).
X11Rect outerFrame(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                   const std::vector<std::uint32_t>& extents);

}  // namespace platform
