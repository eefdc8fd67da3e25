#pragma once

#include <memory>

#include "platform/desktop/DesktopServices.h"
#include "Quillary/FeedUpdater.h"
#include "platform/x11/X11Connection.h"

namespace quillary::program {

// The desktop the program works on: the X11 implementations over the connection and launch
// at login as an XDG autostart entry for this program. The activation is the application's own
// through Qt. The event monitors learn from Qt where the keyboard focus is and receive the key
// events of the application's windows through a filter on the application object; another
// keeps the time of the last input event there, which the accessibility backend's requests
// to the window manager carry. The updater
// is left out: it keeps its setting in the preferences domain, which is known only once the bundle
// is (see makeUpdater). Call on the main thread, with the application object made.
platform::DesktopServices assembleDesktopServices(
    const std::shared_ptr<platform::X11Connection>& connection);

// The updater of this application: its feed from the bundle's "QuillaryUpdateFeedURL" (none
// when empty or missing), its version from "CFBundleShortVersionString", its setting in the
// standard preferences domain, its reports in message boxes opened on the monitor under the
// pointer, its network component loaded from the bundle at the first check, its daily wait on
// the main queue. Call after the domain is set.
std::shared_ptr<FeedUpdater> makeUpdater(const platform::Bundle& mainBundle,
                                         std::shared_ptr<platform::Opener> opener,
                                         std::shared_ptr<const platform::Pointer> pointer);

}  // namespace quillary::program
