#pragma once

#include <memory>

#include "platform/desktop/DesktopServices.h"
#include "platform/x11/X11Connection.h"

namespace quillary::program {

// The desktop the program works on: the X11 implementations over the connection, and
// stand-ins (InterimDesktop.h) where none exists yet. The activation is the application's own
// through Qt. Call on the main thread, with the application object made.
platform::DesktopServices assembleDesktopServices(
    const std::shared_ptr<platform::X11Connection>& connection);

}  // namespace quillary::program
