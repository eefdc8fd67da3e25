#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/values/Geometry.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace platform {

// What a dock or bar keeps for itself along the screen's edges (_NET_WM_STRUT_PARTIAL, or
// _NET_WM_STRUT for the whole length of each edge): the width reserved at each edge of the
// screen, and the stretch of that edge it covers, first and last pixel.
struct X11Strut {
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
    std::uint32_t leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    std::uint32_t topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    // From a property's items: twelve of _NET_WM_STRUT_PARTIAL, or four of _NET_WM_STRUT,
    // whose edges reserve their whole length on a screen of that size. Nothing for others.
    static std::optional<X11Strut> fromItems(const std::vector<std::uint32_t>& items,
                                             std::uint32_t screenWidth, std::uint32_t screenHeight);
};

// The monitors of an X display as far as placing a window goes, in root-window pixels, from
// the three places a server may describe them: RandR's monitors (RandR 1.5), Xinerama's
// heads, and the screen. A server may answer in more than one, and not alike: one that joins
// several screens with Xinerama reports through RandR its first screen alone.
struct X11Monitors {
    std::vector<X11Rect> randr = {};
    std::vector<X11Rect> xinerama = {};
    X11Rect screen = {};
    // _NET_WORKAREA of the current desktop: what the window manager leaves to windows, one
    // rectangle across every monitor. Nothing when it publishes none.
    std::optional<X11Rect> workArea = std::nullopt;
    // The struts of the docks and bars shown; read only where the window manager publishes no
    // work area of the pointer's monitor.
    std::vector<X11Strut> struts = {};
    // The work areas of its monitors that the window manager publishes for the current desktop
    // (_GTK_WORKAREAS_D<desktop>, where _NET_SUPPORTED names _GTK_WORKAREAS), one a monitor.
    std::vector<X11Rect> monitorWorkAreas = {};

    // The monitor holding the point: the first of RandR's monitors that does, else of
    // Xinerama's heads, else the screen.
    X11Rect monitorAt(double x, double y) const;
    // The window manager's own work area of that monitor: the one of its work areas that covers
    // most of the monitor, within it. Nothing when none covers any of it.
    std::optional<X11Rect> monitorWorkAreaAt(double x, double y) const;
    // What that monitor leaves to windows, from the first place that tells it for the monitor
    // alone: the window manager's own work area of the monitor (monitorWorkAreaAt); else the
    // monitor less the struts along its own edges; else,
    // without any struts (a window manager that keeps its own edges), the monitor within
    // _NET_WORKAREA, which is one rectangle for all monitors and so is wrong for all but one
    // where a dock keeps the edge of one monitor alone. The whole monitor when they leave
    // nothing of it.
    //
    // A strut is measured from the edge of the screen, not of a monitor, and holds for the
    // stretch of that edge it covers (its start and end). It is along a monitor's own edge when
    // that stretch meets the monitor and the strut ends inside it: a dock on an inner edge, say
    // on the right of the left one of two monitors side by side, reaches from the screen's right
    // edge over the whole right monitor, which is not its monitor and keeps all of itself. A
    // strut that reaches past the whole monitor is along no edge of it either.
    X11Rect workAreaAt(double x, double y) const;
};

class X11Docks;

// Reads the monitors of the connection's screen and, in the same round trip, the pointer's
// place on it and the work areas the window manager publishes. Whatever the server cannot
// tell is left empty; a server that tells nothing leaves the screen alone, and no pointer.
//
// Where the window manager publishes no work area of the pointer's monitor, the docks'
// struts are read too (X11Docks): one round trip more for the windows at the top of the tree,
// the client list and the docks known, and a round trip or two for the windows new since the
// last reading, if any.
class X11MonitorReader {
public:
    explicit X11MonitorReader(std::shared_ptr<X11Connection> connection);
    ~X11MonitorReader();
    X11MonitorReader(const X11MonitorReader&) = delete;
    X11MonitorReader& operator=(const X11MonitorReader&) = delete;

    struct Reading {
        X11Monitors monitors;
        // In root-window coordinates.
        std::optional<CGPoint> pointer;
    };
    // Read again when a change of what it reads (see onChange) came in meanwhile, so that it is
    // not older than the changes noted by the time it returns, as far as they kept still.
    Reading read();

    // Calls `changed` whenever an event that may change what read() answers, besides RandR's,
    // is read off the connection: a work area of the window manager's changed, or the current
    // desktop, or what it says it supports, or the client list (a dock may have come), or a
    // dock's strut, or whether a dock is shown. Called as the event is read, also in the middle
    // of a request: it may only take note.
    void onChange(std::function<void()> changed);

private:
    Reading readOnce();
    bool changes(const xcb_generic_event_t& event);

    std::shared_ptr<X11Connection> connection_;
    // RandR's version is asked once, with the first reading; monitors need 1.5.
    std::optional<bool> hasRandrMonitors_;
    // The desktop whose work areas of its monitors were last asked for, and their property.
    std::uint32_t desktop_ = 0;
    xcb_atom_t monitorWorkAreasAtom_ = XCB_NONE;
    xcb_atom_t monitorWorkAreasSupport_ = XCB_NONE;
    std::unique_ptr<X11Docks> docks_;
    std::function<void()> changed_;
    std::uint64_t changesNoted_ = 0;
    X11Subscription watch_;
};

}  // namespace platform
