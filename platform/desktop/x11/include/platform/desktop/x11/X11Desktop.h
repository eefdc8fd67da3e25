#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/desktop/Bundle.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/Workspace.h"
#include "platform/desktop/x11/DesktopEntryCatalog.h"
#include "platform/desktop/x11/XdgEnvironment.h"
#include "platform/desktop/x11/XdgIconTheme.h"
#include "platform/x11/X11Connection.h"

namespace platform {

struct X11WorkspaceOptions {
    // This process's bundle: the current application is named after it.
    Bundle mainBundle;
    // The user's locale of messages, for the applications' names.
    std::string locale;
    // Where the icons that desktop entries name are found; without it they stay names.
    std::shared_ptr<const XdgIconTheme> iconTheme;
    // The desktop-file id of the desktop's file manager, the handler of folders, which names
    // every process of its program (see DesktopEntryCatalog::match); empty for none.
    std::string fileManager = {};
};

// The running applications of an X11 desktop with an EWMH window manager.
//
// An application is a process that owns a window the window manager manages
// (_NET_CLIENT_LIST, with _NET_WM_PID or the X-Resource client id), together with the
// processes started later from the same desktop entry that own such windows (a terminal that
// runs one process per window is one application); it goes by its first process's id, and the
// accessibility backend's application element of that id stands for all of its processes
// (ApplicationProcesses). This process is always one, the current application. Applications
// are listed in the order they were first seen and the same object stands for one as long as
// it is listed. From its first window on, each process is watched through a process file
// descriptor: an application lives, with or without windows, until all of its processes have
// ended; then it is taken off the list, marked terminated and announced. Where the kernel
// cannot watch a process, it counts as ended once it owns no managed window. Each is named
// from its desktop entry (matched by _GTK_APPLICATION_ID,
// StartupWMClass, WM_CLASS or the executable, the file manager by the entry of the
// handler of folders; see DesktopEntryCatalog::match), else by its
// WM_CLASS class or executable name; its icon is its entry's Icon, else its windows'
// _NET_WM_ICON (the entry's comes first: window managers put a default icon of theirs on
// windows that have none). The frontmost application owns _NET_ACTIVE_WINDOW.
//
// The workspace belongs to the connection's thread: it learns of changes from the X events
// the connection's dispatcher delivers there, and announces them there, after its lists
// have changed. Its reads may come from any thread.
std::shared_ptr<Workspace> makeX11Workspace(std::shared_ptr<X11Connection> connection,
                                            std::shared_ptr<DesktopEntryCatalog> catalog,
                                            X11WorkspaceOptions options);

// Sets the members of the desktop services that the X11 desktop's workspace and the XDG
// desktop provide: workspace, bundles, iconTheme, opener and userDirectories, sharing one
// catalog of installed applications and one icon theme. The others are left as they are.
void fillX11DesktopServices(DesktopServices& services, std::shared_ptr<X11Connection> connection,
                            const XdgEnvironment& environment = XdgEnvironment::fromProcess());

}  // namespace platform
