/*
 * Turns a window's _NET_WM_WINDOW_TYPE atoms into an X11WindowType and splits those types into two
 * groups. isSessionSurface returns false for normal, dialog, utility, toolbar and menu windows,
 * and true for the rest.
 */
#include "platform/x11/X11WindowType.h"

#include <array>
#include <utility>

namespace platform {

std::optional<X11WindowType> windowTypeIn(const std::vector<xcb_atom_t>& types,
                                          const xcb_ewmh_connection_t& e) {
    using enum X11WindowType;
    // The atoms are taken from the ewmh connection on each call, so the table always matches that
    // connection's interned values.
    const std::array<std::pair<xcb_atom_t, X11WindowType>, 14> named{{
        {e._NET_WM_WINDOW_TYPE_NORMAL, normal},
        {e._NET_WM_WINDOW_TYPE_DIALOG, dialog},
        {e._NET_WM_WINDOW_TYPE_UTILITY, utility},
        {e._NET_WM_WINDOW_TYPE_TOOLBAR, toolbar},
        {e._NET_WM_WINDOW_TYPE_MENU, menu},
        {e._NET_WM_WINDOW_TYPE_SPLASH, splash},
        {e._NET_WM_WINDOW_TYPE_DESKTOP, desktop},
        {e._NET_WM_WINDOW_TYPE_DOCK, dock},
        {e._NET_WM_WINDOW_TYPE_NOTIFICATION, notification},
        {e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, dropdownMenu},
        {e._NET_WM_WINDOW_TYPE_POPUP_MENU, popupMenu},
        {e._NET_WM_WINDOW_TYPE_TOOLTIP, tooltip},
        {e._NET_WM_WINDOW_TYPE_COMBO, combo},
        {e._NET_WM_WINDOW_TYPE_DND, dnd},
    }};
    // The window's list is walked in order, and the first atom that is known wins. Example: an
    // unknown atom, then DIALOG, then NORMAL gives dialog.
    for (xcb_atom_t type : types) {
        for (const auto& [atom, kind] : named) {
            if (atom == type) return kind;
        }
    }
    return std::nullopt;
}

bool isSessionSurface(X11WindowType type) {
    switch (type) {
        case X11WindowType::normal:
        case X11WindowType::dialog:
        case X11WindowType::utility:
        case X11WindowType::toolbar:
        case X11WindowType::menu:
            return false;
        case X11WindowType::splash:
        case X11WindowType::desktop:
        case X11WindowType::dock:
        case X11WindowType::notification:
        case X11WindowType::dropdownMenu:
        case X11WindowType::popupMenu:
        case X11WindowType::tooltip:
        case X11WindowType::combo:
        case X11WindowType::dnd:
            return true;
    }
    // Reached only for a value that is none of the enumerators.
    return false;
}

}  // namespace platform
