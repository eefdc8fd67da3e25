#pragma once

#include <memory>

#include "platform/desktop/DesktopServices.h"

// Stand-ins for the members of the desktop services whose X11 implementation has not been
// written yet. Each does nothing and answers as a desktop with nothing to offer would: no
// events, no login item, no updates. They are kept in this one file so that each can be
// dropped as its real implementation arrives.
namespace quillary::program {

// Installs monitors that never see an event.
std::shared_ptr<platform::EventMonitors> makeInterimEventMonitors();
// The pointer as Qt sees it.
std::shared_ptr<platform::Pointer> makeInterimPointer();
// Never registered; registering fails.
std::shared_ptr<platform::LoginItem> makeInterimLoginItem();
// Keeps its flag for the run; checks find nothing.
std::shared_ptr<platform::Updater> makeInterimUpdater();

}  // namespace quillary::program
