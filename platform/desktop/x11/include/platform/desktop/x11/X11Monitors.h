#pragma once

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
    std::vector<X11Rect> randr;
    std::vector<X11Rect> xinerama;
    X11Rect screen;
    // _NET_WORKAREA of the current desktop: what the window manager leaves to windows, one
    // rectangle across every monitor. Nothing when it publishes none.
    std::optional<X11Rect> workArea;
    // The struts of the docks and bars shown; read only when there is no work area.
    std::vector<X11Strut> struts;

    // The monitor holding the point: the first of RandR's monitors that does, else of
    // Xinerama's heads, else the screen.
    X11Rect monitorAt(double x, double y) const;
    // That monitor with the window manager's work area taken out of it (the docks and bars at
    // its edges); without a work area, less the struts that reach into it. The whole monitor
    // when they leave nothing of it.
    X11Rect workAreaAt(double x, double y) const;
};

// Reads the monitors of the connection's screen and, in the same round trip, the pointer's
// place on it. Whatever the server cannot tell is left empty; a server that tells nothing
// leaves the screen alone, and no pointer.
class X11MonitorReader {
public:
    explicit X11MonitorReader(std::shared_ptr<X11Connection> connection);

    struct Reading {
        X11Monitors monitors;
        // In root-window coordinates.
        std::optional<CGPoint> pointer;
    };
    Reading read();

private:
    // The struts of the shown windows at the top of the tree, of those the window manager
    // lists, and of those in the frames it made: four more round trips.
    std::vector<X11Strut> readStruts();

    std::shared_ptr<X11Connection> connection_;
    // RandR's version is asked once, with the first reading; monitors need 1.5.
    std::optional<bool> hasRandrMonitors_;
};

}  // namespace platform
