#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ProcessEndWatcher.h"
#include "X11RunningApplication.h"
#include "platform/values/Signal.h"
#include "platform/desktop/Workspace.h"
#include "platform/desktop/x11/DesktopEntryCatalog.h"
#include "platform/desktop/x11/WindowIcon.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace platform::xdg {

// The workspace of an X11 desktop; see makeX11Workspace.
class X11Workspace final : public Workspace, public std::enable_shared_from_this<X11Workspace> {
public:
    X11Workspace(std::shared_ptr<X11Connection> connection,
                 std::shared_ptr<DesktopEntryCatalog> catalog, X11WorkspaceOptions options);
    // Subscribes to the connection's events and takes stock; called once, right after
    // construction, when the workspace is held by a shared pointer.
    void start();

    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override;
    std::shared_ptr<RunningApplication> runningApplication(pid_t pid) const override;
    std::shared_ptr<RunningApplication> currentApplication() const override;
    std::shared_ptr<RunningApplication> frontmostApplication() const override;
    Cancellable observeFrontmostApplication(ApplicationHandler handler) override;
    Cancellable observeLaunches(ApplicationHandler handler) override;
    Cancellable observeTerminations(ApplicationHandler handler) override;

private:
    using Application = std::shared_ptr<X11RunningApplication>;
    // What one look at the desktop changed, announced once the lists are up to date.
    struct Changes {
        std::vector<Application> launched;
        std::vector<Application> terminated;
        bool frontmostChanged = false;
        Application frontmost;
    };

    void handleEvent(const xcb_generic_event_t& event);
    // Reads the client list and the active window and updates the lists to them.
    Changes takeStock();
    // Reads the client list and the owners of the windows new in it (added to `added`):
    // the processes that own managed windows, in the window manager's order.
    std::vector<pid_t> readOwners(std::vector<xcb_window_t>& added);
    // A property of each window, all asked at once (at most `words` 32-bit words of each).
    struct PropertyRead {
        // The window was gone.
        bool gone = false;
        std::optional<X11Property> value;
    };
    std::vector<PropertyRead> readProperties(const std::vector<xcb_window_t>& windows,
                                             xcb_atom_t property, xcb_atom_t type,
                                             std::uint32_t words);
    // Whether each window is one the panel lists: not a dock, a desktop or a notification.
    std::vector<bool> readOrdinary(const std::vector<xcb_window_t>& windows);
    void announce(const Changes& changes);
    // The process's managed windows in the order it mapped them.
    std::vector<xcb_window_t> windowsOf(pid_t pid) const;
    bool hasOrdinaryWindows(pid_t pid) const;
    // `known` are the applications listed so far, whose program identities a new one's must
    // differ from.
    Application describe(pid_t pid, const std::vector<xcb_window_t>& windows,
                         const std::vector<Application>& known);
    // The WM_CLASS that names the process: that of its windows' leader, else that of the
    // first window it mapped that is no other window's secondary. None when it has only
    // secondary windows (`secondary` then tells so) or none with a class.
    struct ClassNames {
        std::optional<std::string> instanceName;
        std::optional<std::string> className;
        bool secondary = false;
    };
    ClassNames mainClass(const std::vector<xcb_window_t>& windows);
    // The listed application that a new process of this description joins: the one started
    // from the same desktop entry. None for a process without an entry.
    Application applicationToJoin(const Application& described,
                                  const std::vector<Application>& listed) const;
    // Whether one of the application's processes may still run: it owns a managed window, or
    // it is watched and has not ended. Joined processes seen to have ended leave it.
    bool isAlive(const Application& application, const std::vector<pid_t>& owners);
    Application describeSelf();
    // Writes the first icon one of the windows has; the previous one's file goes.
    void updateWindowIcon(const Application& application, const std::vector<xcb_window_t>& windows);

    std::shared_ptr<X11Connection> connection_;
    X11Windows windows_;
    std::shared_ptr<DesktopEntryCatalog> catalog_;
    X11WorkspaceOptions options_;
    X11Subscription subscription_;
    xcb_atom_t utf8String_ = XCB_NONE;
    xcb_atom_t gtkApplicationId_ = XCB_NONE;

    // Connection's thread only.
    struct Client {
        std::optional<pid_t> owner;
        bool ordinary = true;
    };
    std::map<xcb_window_t, Client> owners_;
    // The client list as last read: the windows in the order they were mapped.
    std::vector<xcb_window_t> clients_;
    // The applications named from a secondary window, for want of their main one: named
    // again once they map a window of their own.
    std::set<pid_t> provisional_;
    // The process's executable names and arguments, read once per process.
    struct ProcessFacts {
        std::vector<std::string> executableNames;
        std::vector<std::string> arguments;
    };
    std::map<pid_t, ProcessFacts> processFacts_;
    ProcessEndWatcher processEnds_;

    // Read from any thread.
    mutable std::mutex mutex_;
    std::vector<Application> applications_;
    Application current_;
    Application frontmost_;

    Signal<std::shared_ptr<RunningApplication>> launched_;
    Signal<std::shared_ptr<RunningApplication>> terminated_;
    Signal<std::shared_ptr<RunningApplication>> frontmostChanged_;
};

}  // namespace platform::xdg
