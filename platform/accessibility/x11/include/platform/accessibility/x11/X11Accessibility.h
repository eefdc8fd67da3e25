#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/accessibility/Accessibility.h"
#include "platform/x11/X11Connection.h"

namespace platform {

// The accessibility interface on an X11 desktop with an EWMH window manager.
//
// An application element stands for a process; its "AXWindows" are the windows the
// window manager manages (_NET_CLIENT_LIST) that the process owns (_NET_WM_PID, or the
// X-Resource client id where a window lacks it). Windows answer their role, subrole,
// title, main, minimised and full-screen state, frame position and size, parent and
// window buttons; the buttons and the settable attributes act through the window manager and
// wait briefly (bounded by the messaging timeout) for it to apply the change. "AXRaise", and
// "AXFrontmost" set, only ask: whether a window comes forward is for the window manager and
// the window's client to decide, in their own time or never (a window that takes no focus),
// and the change of the active window is announced when it comes ("AXMainWindowChanged"), so
// the caller, the user interface's thread, goes on at once. Its requests carry the X server
// time `userTime` gives (the time of the user's input the program answers: the toolkit's last
// input event), or the server's current time when it gives none. An application's windows are
// listed front to back as they show on the screen. Trust means an X server and an EWMH window
// manager answer.
//
// The backend belongs to the connection's thread: it is used there, and its observers'
// notifications come from the X events that the connection's dispatcher delivers there.
// Calls from any other thread answer cannotComplete.
std::shared_ptr<Accessibility> makeX11Accessibility(
    std::shared_ptr<X11Connection> connection, std::function<std::uint32_t()> userTime = {});

}  // namespace platform
