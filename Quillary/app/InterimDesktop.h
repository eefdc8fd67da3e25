#pragma once

#include <memory>

#include "platform/desktop/DesktopServices.h"

// Stand-ins for the members of the desktop services whose X11 implementation has not been
// written yet. Each does nothing and answers as a desktop with nothing to offer would: no
// other applications, no events, no login item, no updates, no user directories. They are
// kept in this one file so that each can be dropped as its real implementation arrives.
namespace quillary::program {

// Lists this application only, made from its own bundle; nothing is ever frontmost, launched
// or terminated.
std::shared_ptr<platform::Workspace> makeInterimWorkspace(const platform::Bundle& mainBundle);
// This application's bundle, read from the bundle directory that holds the program (its
// Contents/Info.plist); no other bundle, applications directory or icon.
std::shared_ptr<platform::Bundles> makeInterimBundles();
// Opens and reveals nothing, and knows no file viewer.
std::shared_ptr<platform::Opener> makeInterimOpener();
// Installs monitors that never see an event.
std::shared_ptr<platform::EventMonitors> makeInterimEventMonitors();
// The pointer as Qt sees it.
std::shared_ptr<platform::Pointer> makeInterimPointer();
// Never registered; registering fails.
std::shared_ptr<platform::LoginItem> makeInterimLoginItem();
// Keeps its flag for the run; checks find nothing.
std::shared_ptr<platform::Updater> makeInterimUpdater();
// Has no directories: every lookup fails.
std::shared_ptr<platform::UserDirectories> makeInterimUserDirectories();

}  // namespace quillary::program
