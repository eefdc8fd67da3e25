#pragma once

#include <xcb/xcb.h>

#include <cstddef>

#include "platform/x11/X11Windows.h"

namespace quillary::bench {

// How many of the panel's rows the screen shows in the panel's rectangle: each row's close
// button is a band of lines with its red in them.
std::size_t rowsOnScreen(xcb_connection_t* connection, const platform::X11Rect& panel);

}  // namespace quillary::bench
