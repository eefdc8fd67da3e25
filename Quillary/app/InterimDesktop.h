#pragma once

#include <memory>

#include "platform/desktop/DesktopServices.h"

// Stand-ins for the members of the desktop services whose X11 implementation has not been
// written yet. Each does nothing and answers as a desktop with nothing to offer would: no
// events. They are kept in this one file so that each can be dropped as its real
// implementation arrives.
namespace quillary::program {

// Installs monitors that never see an event.
std::shared_ptr<platform::EventMonitors> makeInterimEventMonitors();
// The pointer as Qt sees it.
std::shared_ptr<platform::Pointer> makeInterimPointer();

}  // namespace quillary::program
