#pragma once

#include <string>

#include "platform/x11/X11Connection.h"

namespace quillary::e2e {

// Makes a RandR mode of that size, named "<width>x<height>", and offers it to the first output
// of the connection's screen; returns the output's name. With it, `xrandr --output <name>
// --mode <width>x<height> --fb <width>x<height>` gives the screen that size, as a user's
// resolution change does: Xvfb's one output offers only the mode of the size it started with,
// and a screen cannot be made smaller than what its outputs show. The server drops the mode
// once the connection that made it is gone (a mode made by xrandr itself is gone before the
// next xrandr could set it), so the connection must stay while the mode is used. Throws when
// the server has no output or refuses.
std::string offerScreenMode(platform::X11Connection& connection, int width, int height);

}  // namespace quillary::e2e
