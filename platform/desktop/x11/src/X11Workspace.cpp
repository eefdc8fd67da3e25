#include "X11Workspace.h"

#include <algorithm>
#include <unordered_set>

#include "platform/x11/X11Error.h"
#include "platform/x11/X11PropertyCache.h"

namespace platform {

std::shared_ptr<Workspace> makeX11Workspace(std::shared_ptr<X11Connection> connection,
                                            std::shared_ptr<DesktopEntryCatalog> catalog,
                                            X11WorkspaceOptions options) {
    auto workspace = std::make_shared<xdg::X11Workspace>(std::move(connection), std::move(catalog),
                                                         std::move(options));
    workspace->start();
    return workspace;
}

}  // namespace platform

namespace platform::xdg {

namespace {

template <class T>
bool contains(const std::vector<T>& items, const T& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

X11Workspace::X11Workspace(std::shared_ptr<X11Connection> connection,
                           std::shared_ptr<DesktopEntryCatalog> catalog,
                           X11WorkspaceOptions options)
    : connection_(std::move(connection)),
      windows_(*connection_, connection_->propertyCache()),
      lists_(*connection_),
      catalog_(std::move(catalog)),
      options_(std::move(options)),
      processEnds_(connection_) {
    utf8String_ = connection_->atom("UTF8_STRING");
    gtkApplicationId_ = connection_->atom("_GTK_APPLICATION_ID");
}

void X11Workspace::start() {
    current_ = describeSelf();
    applications_.push_back(current_);
    std::weak_ptr<X11Workspace> weak = weak_from_this();
    subscription_ = connection_->subscribe([weak](const xcb_generic_event_t& event) {
        if (auto self = weak.lock()) self->handleEvent(event);
    });
    connection_->selectEvents(connection_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    try {
        // Nothing is announced for what was there before anyone could observe.
        takeStock();
    } catch (const X11Error&) {
        // Without a working window manager there is nothing to take stock of yet.
    }
    connection_->flush();
    connection_->collectQueuedEvents();
}

void X11Workspace::handleEvent(const xcb_generic_event_t& event) {
    if (processEnds_.isEndMessage(event)) {
        try {
            announce(takeStock());
        } catch (const X11Error&) {
            // As below: the next client list tells the rest.
        }
        return;
    }
    if (eventType(event) != XCB_PROPERTY_NOTIFY) return;
    const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    xcb_ewmh_connection_t* ewmh = connection_->ewmh();
    try {
        if (change.window == connection_->root()) {
            if (change.atom == ewmh->_NET_CLIENT_LIST || change.atom == ewmh->_NET_ACTIVE_WINDOW) {
                announce(takeStock());
            }
            return;
        }
        auto it = owners_.find(change.window);
        if (it == owners_.end()) return;
        if (change.atom == ewmh->_NET_WM_PID || change.atom == XCB_ATOM_WM_CLIENT_MACHINE) {
            // A process that names itself late takes the window over; one named on another
            // machine leaves it to the client's connection.
            it->second.owner = windows_.pid(change.window);
            listedOwnersHold_ = false;
            announce(takeStock());
        } else if (change.atom == XCB_ATOM_WM_CLASS && it->second.owner) {
            // A program may give its window its class only once it knows what the window
            // shows: what names the program is looked at again.
            reclassed_.insert(*it->second.owner);
            announce(takeStock());
        } else if (change.atom == ewmh->_NET_WM_ICON && it->second.owner) {
            if (auto application = std::static_pointer_cast<X11RunningApplication>(
                    runningApplication(*it->second.owner))) {
                updateWindowIcon(application, windowsOf(*it->second.owner));
            }
        }
    } catch (const X11Error&) {
        // A window that went away while we looked: the next client list tells the rest. A
        // lost connection ends the changes; the lists stay as they were last seen.
    }
}

std::vector<xcb_window_t> X11Workspace::windowsOf(pid_t pid) const {
    std::vector<xcb_window_t> result;
    for (xcb_window_t window : clients_) {
        auto it = owners_.find(window);
        if (it != owners_.end() && it->second.owner == pid) result.push_back(window);
    }
    return result;
}

bool X11Workspace::hasOrdinaryWindows(pid_t pid) const {
    return std::any_of(owners_.begin(), owners_.end(), [&](const auto& entry) {
        return entry.second.owner == pid && entry.second.ordinary;
    });
}

// --- one look at the desktop ------------------------------------------------------------------

std::vector<X11Workspace::Application> X11Workspace::StockTaking::known() const {
    std::vector<Application> all;
    for (const Application& application : listed) {
        if (!contains(renamed, application)) all.push_back(application);
    }
    all.insert(all.end(), launched.begin(), launched.end());
    return all;
}

X11Workspace::Application X11Workspace::StockTaking::applicationOf(
    pid_t pid, const ApplicationProcesses& processes) const {
    auto named = [](const std::vector<Application>& list, pid_t process) -> Application {
        for (const Application& application : list) {
            if (application->processIdentifier() == process) return application;
        }
        return nullptr;
    };
    for (const auto& [process, application] : joins) {
        if (process == pid) return named(known(), application);
    }
    if (Application own = named(launched, pid)) return own;
    if (contains(leaving, pid)) return nullptr;
    Application application = named(listed, processes.applicationOf(pid));
    if (!application || contains(renamed, application) || contains(terminated, application)) {
        return nullptr;
    }
    return application;
}

X11Workspace::Changes X11Workspace::takeStock() {
    StockTaking taking = readOwners();
    {
        std::lock_guard lock{mutex_};
        taking.listed = applications_;
    }
    nameAgain(taking);
    placeNewProcesses(taking);
    endApplications(taking);
    // This process's windows lend it their icon once it has some.
    const pid_t self = current_->processIdentifier();
    if (!current_->hasWindowIcon() &&
        std::any_of(taking.added.begin(), taking.added.end(), [&](xcb_window_t w) {
            auto owner = owners_.find(w);
            return owner != owners_.end() && owner->second.owner == self;
        })) {
        updateWindowIcon(current_, windowsOf(self));
    }
    return apply(taking);
}

X11Workspace::StockTaking X11Workspace::readOwners() {
    StockTaking taking;
    const std::vector<xcb_window_t> clients = lists_.clientList();
    X11PropertyCache& cache = *connection_->propertyCache();
    // What is remembered of a window that leaves goes with it. It may be gone without its
    // DestroyNotify having reached us, or ever reaching us (its events could not be selected,
    // so nothing else clears it): a window given its number later is followed and selected
    // afresh.
    const auto forget = [&](xcb_window_t window) {
        cache.unfollow(window);
        connection_->reconfirmSelection(window);
        owners_.erase(window);
    };
    // Each change of the list costs what it changes: a window manager lists thousands of
    // windows of one program as readily as a few. Most often the list only grew at its end,
    // every window listed before known still: then the windows after them are the new ones.
    const bool grew = listedOwnersHold_ && clients.size() >= clients_.size() &&
                      owners_.size() == clients_.size() &&
                      std::equal(clients_.begin(), clients_.end(), clients.begin());
    if (grew) {
        for (auto window = clients.begin() + static_cast<std::ptrdiff_t>(clients_.size());
             window != clients.end(); ++window) {
            if (!owners_.count(*window)) taking.added.push_back(*window);
        }
    } else {
        const std::unordered_set<xcb_window_t> listed(clients.begin(), clients.end());
        std::vector<xcb_window_t> left;
        for (const auto& [window, client] : owners_) {
            if (!listed.contains(window)) left.push_back(window);
        }
        for (xcb_window_t window : left) forget(window);
        for (xcb_window_t window : clients) {
            if (!owners_.count(window)) taking.added.push_back(window);
        }
    }
    // Followed before reading, so that no change falls between the read and the events.
    for (xcb_window_t window : taking.added) cache.follow(window);
    std::vector<xcb_window_t> gone;
    std::vector<std::optional<pid_t>> pids = windows_.pids(taking.added, &gone);
    // A window's type is set before it maps: read once, when it joins the list.
    std::vector<bool> ordinary = readOrdinary(taking.added);
    for (std::size_t i = 0; i < taking.added.size(); ++i) {
        owners_[taking.added[i]] = {pids[i], ordinary[i]};
    }
    // The owners in the order of their first windows: those of the windows listed before, as
    // they were, then those of the new ones.
    const auto noteOwner = [&](xcb_window_t window) {
        auto owner = owners_[window].owner;
        if (owner && *owner > 0 && !contains(taking.owners, *owner)) {
            taking.owners.push_back(*owner);
        }
    };
    if (grew) {
        taking.owners = listedOwners_;
        for (xcb_window_t window : taking.added) noteOwner(window);
    } else {
        for (xcb_window_t window : clients) noteOwner(window);
    }
    clients_ = clients;
    listedOwners_ = taking.owners;
    listedOwnersHold_ = true;
    // A window listed before it was made, or after it went, is read again at the next list:
    // a window given its number later has an owner.
    for (xcb_window_t window : gone) forget(window);
    // A part of the window manager's stays one until it ends, also while the window manager
    // restarts and no longer talks with the parts it is about to end (their windows may be
    // listed again meanwhile). One whose end cannot be watched is judged again once its
    // windows have gone.
    std::erase_if(windowManagersOwn_, [&](pid_t pid) {
        const bool over = processEnds_.isWatched(pid) ? processEnds_.hasEnded(pid)
                                                      : !contains(taking.owners, pid);
        if (over) processEnds_.forget(pid);
        return over;
    });
    std::erase_if(taking.added, [&](xcb_window_t window) { return contains(gone, window); });
    return taking;
}

bool X11Workspace::mayBeNamedOtherwise(pid_t pid, const std::vector<xcb_window_t>& added) const {
    if (reclassed_.count(pid)) return true;
    if (!provisional_.count(pid)) return false;
    return std::any_of(added.begin(), added.end(), [&](xcb_window_t window) {
        auto it = owners_.find(window);
        return it != owners_.end() && it->second.owner == pid && it->second.ordinary;
    });
}

void X11Workspace::nameAgain(StockTaking& taking) {
    const ApplicationProcesses& processes = connection_->applicationProcesses();
    for (const Application& application : taking.listed) {
        if (application == current_) continue;
        const pid_t named = application->processIdentifier();
        const std::vector<pid_t> members = processes.processesOf(named);
        if (mayBeNamedOtherwise(named, taking.added)) {
            std::vector<Application> others = taking.known();
            std::erase(others, application);
            Application described = describe(named, windowsOf(named), others);
            if (described->bundleIdentifier() != application->bundleIdentifier() ||
                described->localizedName() != application->localizedName()) {
                // It goes, and comes back under its new name, or joins the application of its
                // entry; the processes that joined it are placed at once as their own windows
                // name them, and stay watched.
                taking.renamed.push_back(application);
                place(taking, named, std::move(described));
                for (pid_t pid : members) {
                    if (pid != named) {
                        place(taking, pid, describe(pid, windowsOf(pid), taking.known()));
                    }
                }
                continue;
            }
        }
        // A process that joined it stays while its windows name the same entry.
        for (pid_t pid : members) {
            if (pid == named || !mayBeNamedOtherwise(pid, taking.added)) continue;
            Application described = describe(pid, windowsOf(pid), taking.known());
            if (applicationToJoin(described, taking.known()) == application) continue;
            taking.leaving.push_back(pid);
            place(taking, pid, std::move(described));
        }
    }
}

void X11Workspace::placeNewProcesses(StockTaking& taking) {
    const ApplicationProcesses& processes = connection_->applicationProcesses();
    for (pid_t pid : taking.owners) {
        if (taking.applicationOf(pid, processes)) continue;
        // The session's own surfaces alone (docks, desktops, notifications) make no application.
        if (!hasOrdinaryWindows(pid) || isWindowManagersOwn(pid, taking)) continue;
        place(taking, pid, describe(pid, windowsOf(pid), taking.known()));
    }
}

bool X11Workspace::isWindowManagersOwn(pid_t pid, StockTaking& taking) {
    if (windowManagersOwn_.contains(pid)) return true;
    const std::vector<pid_t>& ancestors = factsOf(pid).ancestors;
    if (ancestors.empty()) return false;
    if (!taking.askedWindowManager) {
        taking.askedWindowManager = true;
        if (std::optional<xcb_window_t> check = lists_.windowManagerCheckWindow()) {
            try {
                taking.windowManager = lists_.pid(*check);
            } catch (const X11Error&) {
                // It went meanwhile: no window manager to be part of.
            }
        }
    }
    if (ancestors.front() != taking.windowManager || !talkThroughPipe(pid, ancestors.front())) {
        return false;
    }
    windowManagersOwn_.insert(pid);
    processEnds_.watch(pid);
    return true;
}

bool X11Workspace::place(StockTaking& taking, pid_t pid, Application described) {
    if (Application joined = applicationToJoin(described, taking.known())) {
        taking.joins.emplace_back(pid, joined->processIdentifier());
    } else if (hasOrdinaryWindows(pid)) {
        taking.launched.push_back(std::move(described));
    } else {
        return false;
    }
    // Watched from its first window on: it lives on when its windows close.
    processEnds_.watch(pid);
    return true;
}

void X11Workspace::endApplications(StockTaking& taking) {
    for (const Application& application : taking.listed) {
        if (application == current_) continue;
        if (contains(taking.renamed, application) || !isAlive(application, taking) ||
            isSpentLauncher(application, taking)) {
            taking.terminated.push_back(application);
        }
    }
}

std::vector<pid_t> X11Workspace::processesOf(const Application& application,
                                             const StockTaking& taking) const {
    const pid_t named = application->processIdentifier();
    std::vector<pid_t> processes = connection_->applicationProcesses().processesOf(named);
    std::erase_if(processes, [&](pid_t pid) { return contains(taking.leaving, pid); });
    for (const auto& [pid, joined] : taking.joins) {
        if (joined == named) processes.push_back(pid);
    }
    return processes;
}

bool X11Workspace::isAlive(const Application& application, const StockTaking& taking) {
    ApplicationProcesses& processes = connection_->applicationProcesses();
    const pid_t named = application->processIdentifier();
    bool alive = false;
    for (pid_t pid : processesOf(application, taking)) {
        if (contains(taking.owners, pid)) {
            alive = true;
        } else if (processEnds_.isWatched(pid) && !processEnds_.hasEnded(pid)) {
            alive = true;
        } else if (pid != named && processEnds_.isWatched(pid)) {
            // A joined process that has ended leaves, so that its id can name another.
            processEnds_.forget(pid);
            processes.leave(pid);
            processFacts_.erase(pid);
            provisional_.erase(pid);
        }
    }
    return alive;
}

bool X11Workspace::isSpentLauncher(const Application& application, StockTaking& taking) {
    const std::vector<pid_t> processes = processesOf(application, taking);
    const auto anyOf = [&](const std::vector<pid_t>& pids) {
        return std::any_of(processes.begin(), processes.end(),
                           [&](pid_t pid) { return contains(pids, pid); });
    };
    if (anyOf(taking.owners)) return false;
    const bool startedAProgramThatShows =
        std::any_of(taking.owners.begin(), taking.owners.end(), [&](pid_t owner) {
            if (!hasOrdinaryWindows(owner)) return false;
            const std::vector<pid_t>& ancestors = factsOf(owner).ancestors;
            return std::any_of(ancestors.begin(), ancestors.end(),
                               [&](pid_t ancestor) { return contains(processes, ancestor); });
        });
    if (!startedAProgramThatShows) return false;
    // A program minimised to the tray, or one running on without windows (a file manager's
    // daemon), keeps its connection to the display; a launcher whose splash has gone lets go
    // of it. Where the server cannot tell, having started the program that shows is all
    // there is to go by.
    if (!taking.askedConnected) {
        taking.connected = lists_.connectedProcesses();
        taking.askedConnected = true;
    }
    return !taking.connected || !anyOf(*taking.connected);
}

X11Workspace::Changes X11Workspace::apply(StockTaking& taking) {
    ApplicationProcesses& processes = connection_->applicationProcesses();
    Application frontmost;
    if (auto it = owners_.find(lists_.activeWindow()); it != owners_.end() && it->second.owner) {
        frontmost = taking.applicationOf(*it->second.owner, processes);
    }
    Changes changes;
    changes.launched = taking.launched;
    changes.terminated = taking.terminated;
    {
        std::lock_guard lock{mutex_};
        for (const Application& application : changes.terminated) {
            std::erase(applications_, application);
        }
        applications_.insert(applications_.end(), changes.launched.begin(), changes.launched.end());
        if (frontmost != frontmost_) {
            frontmost_ = frontmost;
            changes.frontmostChanged = true;
            changes.frontmost = frontmost;
        }
    }
    // Processes placed anew keep their watches and what was read of them.
    std::vector<pid_t> placed;
    for (const Application& application : taking.launched) {
        placed.push_back(application->processIdentifier());
    }
    for (const auto& [pid, application] : taking.joins) placed.push_back(pid);
    for (const Application& application : changes.terminated) {
        for (pid_t pid : processes.processesOf(application->processIdentifier())) {
            if (contains(placed, pid)) continue;
            processEnds_.forget(pid);
            processFacts_.erase(pid);
            provisional_.erase(pid);
        }
        processes.dissolve(application->processIdentifier());
        application->markTerminated();
        application->setWindowIcon(std::nullopt);
    }
    for (pid_t pid : taking.leaving) processes.leave(pid);
    for (const auto& [pid, application] : taking.joins) processes.join(pid, application);
    reclassed_.clear();
    return changes;
}

void X11Workspace::announce(const Changes& changes) {
    for (const Application& application : changes.launched) launched_.emit(application);
    for (const Application& application : changes.terminated) terminated_.emit(application);
    if (changes.frontmostChanged) frontmostChanged_.emit(changes.frontmost);
}

// --- the lists --------------------------------------------------------------------------------

std::vector<std::shared_ptr<RunningApplication>> X11Workspace::runningApplications() const {
    std::lock_guard lock{mutex_};
    return {applications_.begin(), applications_.end()};
}

std::shared_ptr<RunningApplication> X11Workspace::runningApplication(pid_t pid) const {
    pid = connection_->applicationProcesses().applicationOf(pid);
    std::lock_guard lock{mutex_};
    for (const Application& application : applications_) {
        if (application->processIdentifier() == pid) return application;
    }
    return nullptr;
}

std::shared_ptr<RunningApplication> X11Workspace::currentApplication() const {
    std::lock_guard lock{mutex_};
    return current_;
}

std::shared_ptr<RunningApplication> X11Workspace::frontmostApplication() const {
    std::lock_guard lock{mutex_};
    return frontmost_;
}

Cancellable X11Workspace::observeFrontmostApplication(ApplicationHandler handler) {
    handler(frontmostApplication());
    return frontmostChanged_.connect(std::move(handler));
}

Cancellable X11Workspace::observeLaunches(ApplicationHandler handler) {
    return launched_.connect(std::move(handler));
}

Cancellable X11Workspace::observeTerminations(ApplicationHandler handler) {
    return terminated_.connect(std::move(handler));
}

}  // namespace platform::xdg
