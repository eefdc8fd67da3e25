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
// window buttons. "AXRaise", the buttons and the settable attributes ("AXMinimized",
// "AXFullScreen", "AXFrontmost") act through the window manager and only ask: whether and when
// the change comes is for the window manager and the window's client to decide, in their own
// time or never (one busy or stopped, a client that hangs, a window that takes no focus), so
// the caller, the user interface's thread, goes on at once, and a read right after the call
// finds the state as it is then. The notifications tell of the change as it comes (a window
// minimised, destroyed, moved, the main window changed); the messaging timeout bounds nothing,
// since nothing waits for another client. Its requests carry the X server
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
