#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <optional>
#include <vector>

namespace platform {

// The kinds of window EWMH names in _NET_WM_WINDOW_TYPE.
enum class X11WindowType {
    normal,
    dialog,
    utility,
    toolbar,
    // A menu torn off and left open by the user.
    menu,
    splash,
    desktop,
    dock,
    notification,
    dropdownMenu,
    popupMenu,
    tooltip,
    combo,
    dnd,
};

// The type of a window whose _NET_WM_WINDOW_TYPE lists these atoms, in the window's order of
// preference: the first one EWMH names, the others being there for readers that do not know
// it. Nothing when none is one EWMH names.
std::optional<X11WindowType> windowTypeIn(const std::vector<xcb_atom_t>& types,
                                          const xcb_ewmh_connection_t& ewmh);

// Whether windows of the type are the desktop session's own surfaces, shown around and over
// the applications' windows and never one to switch to: the desktop, docks and panels, splash
// screens, notifications, tooltips, menus popped up or dropped down, a combo box's list and
// what a drag shows. A dialog, a utility window, a toolbar or a menu the user tore off is one
// of its application's windows.
bool isSessionSurface(X11WindowType type);

}  // namespace platform
