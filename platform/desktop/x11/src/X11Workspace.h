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
#include "ProcessFacts.h"
#include "X11RunningApplication.h"
#include "platform/desktop/Workspace.h"
#include "platform/desktop/x11/DesktopEntryCatalog.h"
#include "platform/desktop/x11/WindowIcon.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/values/Signal.h"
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
    // What one stock-taking finds and decides, applied to the lists once it is complete.
    struct StockTaking {
        // The processes that own managed windows, in the window manager's order, and the
        // windows new in the client list.
        std::vector<pid_t> owners;
        std::vector<xcb_window_t> added;
        // The applications listed before it.
        std::vector<Application> listed;
        std::vector<Application> launched;
        std::vector<Application> terminated;
        // Listed applications named again: they end, and their processes are placed anew.
        std::vector<Application> renamed;
        // Processes that leave the application they joined, to be placed anew.
        std::vector<pid_t> leaving;
        // Processes placed anew (or for the first time) that join an application: the process
        // and the application's own. Joined once the applications they leave have ended.
        std::vector<std::pair<pid_t, pid_t>> joins;
        // The processes connected to the display, asked of the server once it matters;
        // nothing when the server cannot tell.
        bool askedConnected = false;
        std::optional<std::vector<pid_t>> connected;
        // The window manager's process, asked of the server once it matters.
        bool askedWindowManager = false;
        std::optional<pid_t> windowManager;

        // The applications listed once it is applied.
        std::vector<Application> known() const;
        // The application the process belongs to once it is applied; null for none.
        Application applicationOf(pid_t pid, const ApplicationProcesses& processes) const;
    };

    void handleEvent(const xcb_generic_event_t& event);

    // Reads the client list and the active window and updates the lists to them, in steps:
    Changes takeStock();
    // the client list, with the owners of the windows new in it;
    StockTaking readOwners();
    // the listed applications whose windows now name them otherwise, their processes placed
    // anew, and the joined processes whose windows now name another application;
    void nameAgain(StockTaking& taking);
    // the processes with windows of the panel's that belong to no application yet;
    void placeNewProcesses(StockTaking& taking);
    // the applications that end: those named again, those whose processes have all ended, and
    // launchers that have let go of the display while a program they started shows its own;
    void endApplications(StockTaking& taking);
    // and the lists brought up to date.
    Changes apply(StockTaking& taking);

    // Whether the process is a part of the window manager's own (a module of fvwm's: its
    // panel, pager or icon manager), no program of the user's: the window manager started it
    // and talks with it through a pipe. The programs the user starts from its menus share no
    // pipe with it.
    bool isWindowManagersOwn(pid_t pid, StockTaking& taking);
    // Puts a process that belongs to no application into the one it joins, or into the one it
    // is (when it shows windows of the panel's). False when it is put in none.
    bool place(StockTaking& taking, pid_t pid, Application described);
    // Whether what names the process may have changed: its class did, or, named for want of
    // its main window, it showed a window of its own.
    bool mayBeNamedOtherwise(pid_t pid, const std::vector<xcb_window_t>& added) const;
    // Whether one of the application's processes may still run: it owns a managed window,
    // joins in this stock-taking, or is watched and has not ended. Joined processes seen to
    // have ended leave it.
    bool isAlive(const Application& application, const StockTaking& taking);
    // Whether the application shows no window, holds no connection to the display any more,
    // and a program one of its processes started shows windows of its own: a launcher that
    // has done its work. A program that withdrew or closed its windows and runs on keeps its
    // connection.
    bool isSpentLauncher(const Application& application, StockTaking& taking);
    // The processes of the application, including those joining it in this stock-taking.
    std::vector<pid_t> processesOf(const Application& application, const StockTaking& taking) const;

    // Whether each window makes its process an application: any window but the session's own
    // surfaces (a dock, the desktop, a notification ...), a splash excepted.
    std::vector<bool> readOrdinary(const std::vector<xcb_window_t>& windows);
    void announce(const Changes& changes);
    // The process's managed windows in the order it mapped them.
    std::vector<xcb_window_t> windowsOf(pid_t pid) const;
    bool hasOrdinaryWindows(pid_t pid) const;
    // `known` are the applications listed so far, whose program identities a new one's must
    // differ from.
    Application describe(pid_t pid, const std::vector<xcb_window_t>& windows,
                         const std::vector<Application>& known);
    // The WM_CLASS that names the process: that of its windows' leader when it is one of them,
    // else that of the first window it mapped that is no other window's secondary, else, for
    // want of those, that of a leader it keeps hidden. `secondary` tells that it was named for
    // want of its main window (or not named at all, having only secondary windows).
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
    Application describeSelf();
    // What /proc told of the process, read at the first ask.
    const ProcessFacts& factsOf(pid_t pid);
    // Sets the first icon one of the windows has; the previous one goes.
    void updateWindowIcon(const Application& application, const std::vector<xcb_window_t>& windows);

    std::shared_ptr<X11Connection> connection_;
    // The windows' properties, through the connection's memory of them.
    X11Windows windows_;
    // The window manager's lists (clients, active window), asked of the server: the workspace
    // acts on them as they are now. What is remembered of them is only as current as the
    // events read so far, and acting on a state already left (the active window none while a
    // window of ours takes the focus) would announce changes that did not last.
    X11Windows lists_;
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
    // The owners of those windows in the order of their first windows, while no owner of a
    // window has changed since.
    std::vector<pid_t> listedOwners_;
    bool listedOwnersHold_ = false;
    // The processes found to be the window manager's own, until they end.
    std::set<pid_t> windowManagersOwn_;
    // The processes named from a secondary window or a hidden leader, for want of their main
    // one: named again once they map a window of their own.
    std::set<pid_t> provisional_;
    // The processes a window of which changed its class since the last stock-taking.
    std::set<pid_t> reclassed_;
    // The process's executable names and arguments, read once per process.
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
