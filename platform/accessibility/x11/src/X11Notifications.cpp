// Notifications of the X11 accessibility backend. The backend keeps what it last saw of
// every managed window (owner, minimised, frame position) and turns the X events that change
// it into notifications: a window joining or leaving _NET_CLIENT_LIST (or being destroyed),
// the active window changing the application's main window, its state minimising it
// (X11Windows::isMinimized), the window manager moving it, its name changing, its buttons
// changing (a close button that comes or goes with what the window manager allows, enabled or
// dimmed as the client comes to take WM_DELETE_WINDOW or drops it), which is a change of the
// window's layout.
// Comparing with what it saw before makes each change one notification, however many events
// announce it. A title is not read as it changes: a program may change it a hundred times a
// second (a counter in a terminal's title) while nobody looks. Its change is announced once,
// and the next one only after the title has been read since; the events of a change (a
// client sets _NET_WM_NAME and WM_NAME) are one notification that way too.
#include <algorithm>
#include <unordered_set>

#include "X11AXObserver.h"
#include "X11AccessibilityBackend.h"

namespace platform::x11ax {

namespace {

const char* const windowCreated = "AXWindowCreated";
const char* const elementDestroyed = "AXUIElementDestroyed";
const char* const mainWindowChanged = "AXMainWindowChanged";
const char* const windowMiniaturized = "AXWindowMiniaturized";
const char* const moved = "AXMoved";
const char* const titleChanged = "AXTitleChanged";
const char* const layoutChanged = "AXLayoutChanged";

bool isSupported(const std::string& notification) {
    for (const char* name : {windowCreated, elementDestroyed, mainWindowChanged, windowMiniaturized,
                             moved, titleChanged, layoutChanged}) {
        if (notification == name) return true;
    }
    return false;
}

template <class Event>
const Event& as(const xcb_generic_event_t& event) {
    return reinterpret_cast<const Event&>(event);
}

}  // namespace

void X11AccessibilityBackend::start() {
    std::weak_ptr<X11AccessibilityBackend> weak =
        std::static_pointer_cast<X11AccessibilityBackend>(shared_from_this());
    subscription_ = connection_->subscribe([weak](const xcb_generic_event_t& event) {
        if (auto self = weak.lock()) self->handleEvent(event);
    });
    readWatch_ = connection_->watch([weak](const xcb_generic_event_t& event) {
        if (auto self = weak.lock()) self->noteRead(event);
    });
    joins_ = connection_->applicationProcesses().observeJoins([weak](pid_t process, pid_t) {
        auto self = weak.lock();
        if (self && self->connection_->isOwnerThread()) self->announceJoined(process);
    });
    // An application left waiting to come forward comes forward at the end of the turn of
    // this thread's run loop in which nothing else followed.
    frontmost_ = std::make_unique<DeferredFrontmost>([weak] {
        if (auto self = weak.lock()) self->guarded<AXError>([] { return AXError::success; });
    });
    cache_->follow(connection_->root());
    try {
        syncClientList(false);
        noteActiveWindow(false);
    } catch (const X11Error&) {
        // A desktop without a working window manager has nothing to take stock of; the
        // operations answer for themselves.
    }
    connection_->flush();
    connection_->collectQueuedEvents();
}

std::vector<xcb_window_t> X11AccessibilityBackend::trackedWindows() const {
    std::vector<xcb_window_t> windows;
    windows.reserve(tracked_.size());
    for (const auto& [window, record] : tracked_) windows.push_back(window);
    std::sort(windows.begin(), windows.end());
    return windows;
}

void X11AccessibilityBackend::noteRead(const xcb_generic_event_t& event) {
    xcb_window_t window = XCB_NONE;
    xcb_atom_t atom = XCB_NONE;
    switch (eventType(event)) {
        case XCB_PROPERTY_NOTIFY:
            window = as<xcb_property_notify_event_t>(event).window;
            atom = as<xcb_property_notify_event_t>(event).atom;
            break;
        case XCB_DESTROY_NOTIFY:
            window = as<xcb_destroy_notify_event_t>(event).window;
            break;
        default:
            return;
    }
    xcb_ewmh_connection_t* e = connection_->ewmh();
    // As the cache forgets the client list it holds, so does the set made of it.
    if (window == connection_->root()) {
        if (atom == e->_NET_CLIENT_LIST) managedHolds_ = false;
        return;
    }
    auto record = tracked_.find(window);
    if (record == tracked_.end()) return;
    TrackedWindow& tracked = record->second;
    if (atom == XCB_NONE || atom == e->_NET_WM_NAME || atom == XCB_ATOM_WM_NAME) {
        tracked.title.reset();
    }
    if (atom == XCB_NONE || atom == e->_NET_WM_WINDOW_TYPE) tracked.type.reset();
    if (atom == XCB_NONE || atom == e->_NET_WM_DESKTOP) tracked.desktop.reset();
}

std::string X11AccessibilityBackend::titleOf(xcb_window_t window) {
    auto record = tracked_.find(window);
    if (record == tracked_.end()) return windows_.title(window).value_or("");
    if (!record->second.title) record->second.title = windows_.title(window).value_or("");
    return *record->second.title;
}

std::vector<std::optional<X11WindowType>> X11AccessibilityBackend::typesOf(
    const std::vector<xcb_window_t>& windows) {
    std::vector<std::optional<X11WindowType>> types(windows.size());
    std::vector<xcb_window_t> unknown;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto record = tracked_.find(windows[i]);
        if (record != tracked_.end() && record->second.type) {
            types[i] = *record->second.type;
        } else {
            unknown.push_back(windows[i]);
            places.push_back(i);
        }
    }
    if (unknown.empty()) return types;
    std::vector<xcb_window_t> gone;
    const std::vector<std::optional<X11WindowType>> read = windows_.windowTypes(unknown, &gone);
    for (std::size_t k = 0; k < unknown.size(); ++k) {
        types[places[k]] = read[k];
        auto record = tracked_.find(unknown[k]);
        if (record != tracked_.end() &&
            std::find(gone.begin(), gone.end(), unknown[k]) == gone.end()) {
            record->second.type = read[k];
        }
    }
    return types;
}

void X11AccessibilityBackend::handleEvent(const xcb_generic_event_t& event) {
    try {
        switch (eventType(event)) {
            case XCB_PROPERTY_NOTIFY: {
                const auto& change = as<xcb_property_notify_event_t>(event);
                handlePropertyChange(change.window, change.atom);
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                xcb_window_t window = as<xcb_destroy_notify_event_t>(event).window;
                // A window still selected on is a later one of the same number, followed
                // since: the event was of the window before it.
                if (tracked_.count(window) && !connection_->selects(window)) forget(window, true);
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                // The window manager tells a client it moved with a ConfigureNotify of
                // its own (and the server tells it of a resize). The frame's own events
                // would also report the frames of an animation, such as minimising.
                const auto& configure = as<xcb_configure_notify_event_t>(event);
                if (configure.event == configure.window && tracked_.count(configure.window)) {
                    checkMoved(configure.window);
                }
                break;
            }
            default:
                break;
        }
    } catch (const X11Error&) {
        // The window went away while we looked at it; its DestroyNotify or the next
        // _NET_CLIENT_LIST change tells the observers.
    }
}

void X11AccessibilityBackend::handlePropertyChange(xcb_window_t window, xcb_atom_t atom) {
    xcb_ewmh_connection_t* e = connection_->ewmh();
    if (window == connection_->root()) {
        if (atom == e->_NET_CLIENT_LIST) syncClientList(true);
        if (atom == e->_NET_ACTIVE_WINDOW) noteActiveWindow(true);
        // Whether a window is minimised may depend on the desktop shown and on what the
        // window manager (perhaps a new one) supports.
        if (atom == e->_NET_CURRENT_DESKTOP || atom == e->_NET_SUPPORTED ||
            atom == e->_NET_SUPPORTING_WM_CHECK) {
            const std::vector<xcb_window_t> windows = trackedWindows();
            for (xcb_window_t each : windows) {
                try {
                    if (tracked_.count(each)) checkMinimized(each);
                } catch (const X11Error& error) {
                    if (error.kind() != X11Error::Kind::windowGone) throw;
                }
            }
        }
        return;
    }
    auto it = tracked_.find(window);
    if (it == tracked_.end()) return;
    if (atom == e->_NET_WM_NAME || atom == XCB_ATOM_WM_NAME) {
        noteTitleChange(window);
    } else if (atom == wmState_ || atom == e->_NET_WM_STATE || atom == e->_NET_WM_DESKTOP) {
        checkMinimized(window);
    } else if (atom == e->_NET_FRAME_EXTENTS) {
        checkMoved(window);
    } else if (atom == e->WM_PROTOCOLS || atom == e->_NET_WM_ALLOWED_ACTIONS) {
        checkButtons(window);
    } else if (atom == e->_NET_WM_PID || atom == XCB_ATOM_WM_CLIENT_MACHINE) {
        // A process that names itself late takes the window over, and one named on another
        // machine leaves it to the client's connection: to its application, the window is
        // created now.
        std::optional<pid_t> pid = windows_.pid(window);
        if (pid == it->second.pid) return;
        it->second.pid = pid;
        if (pid) post(window, windowCreated);
    }
}

bool X11AccessibilityBackend::track(xcb_window_t window, const X11Rect& frame) {
    try {
        TrackedWindow record;
        record.pid = windows_.pid(window);
        record.minimized = windows_.isMinimized(window);
        record.frame = frame;
        tracked_[window] = std::move(record);
        return true;
    } catch (const X11Error& error) {
        if (error.kind() != X11Error::Kind::windowGone) throw;
        cache_->unfollow(window);
        return false;
    }
}

void X11AccessibilityBackend::forget(xcb_window_t window, bool announce) {
    if (announce) post(window, elementDestroyed);
    tracked_.erase(window);
    cache_->unfollow(window);
    // It may be gone without a DestroyNotify having reached us; a window given its number
    // later is then selected afresh.
    connection_->reconfirmSelection(window);
    std::erase_if(lastActive_, [window](const auto& entry) { return entry.second == window; });
    // What was said of the window's element (and its buttons') ends with it, and is not
    // handed on to a later window of the same number. Only windows and applications take
    // registrations.
    registrations_.erase(ElementId::window(window).raw());
}

void X11AccessibilityBackend::syncClientList(bool announce) {
    std::vector<xcb_window_t> clients = windows_.clientList();
    // The events that came in before the list are taken note of first: a window destroyed
    // before the list was made forgets what was remembered of it before a window given its
    // number is followed.
    connection_->collectQueuedEvents();
    // Each change of the list costs what it changes: a window manager lists thousands of
    // windows of one program as readily as a few. Most often the list only grew at its end,
    // every window listed before tracked still: then the windows after them are the new ones.
    const bool grew = clients.size() >= listed_.size() && tracked_.size() == listed_.size() &&
                      std::equal(listed_.begin(), listed_.end(), clients.begin());
    std::vector<xcb_window_t> added;
    if (grew) {
        for (auto window = clients.begin() + static_cast<std::ptrdiff_t>(listed_.size());
             window != clients.end(); ++window) {
            if (!tracked_.count(*window)) added.push_back(*window);
        }
    } else {
        const std::unordered_set<xcb_window_t> listed(clients.begin(), clients.end());
        std::vector<xcb_window_t> gone;
        for (const auto& [window, record] : tracked_) {
            if (!listed.contains(window)) gone.push_back(window);
        }
        // By number, as trackedWindows gives them.
        std::sort(gone.begin(), gone.end());
        for (xcb_window_t window : gone) forget(window, announce);
        for (xcb_window_t window : clients) {
            if (!tracked_.count(window)) added.push_back(window);
        }
    }
    listed_ = std::move(clients);
    if (added.empty()) return;
    // What tracking reads of the new windows is asked for all of them at once. Followed
    // before reading, so that no change falls between the read and the events.
    xcb_ewmh_connection_t* e = connection_->ewmh();
    std::vector<std::pair<xcb_window_t, xcb_atom_t>> wanted;
    for (xcb_window_t window : added) {
        cache_->follow(window);
        for (xcb_atom_t atom :
             {e->_NET_WM_PID, xcb_atom_t{XCB_ATOM_WM_CLIENT_MACHINE}, e->_NET_WM_WINDOW_TYPE,
              wmState_, e->_NET_WM_STATE, e->_NET_WM_DESKTOP}) {
            wanted.emplace_back(window, atom);
        }
    }
    windows_.prefetch(wanted);
    const std::vector<std::optional<X11Rect>> frames = windows_.frames(added);
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (!frames[i]) {
            // Gone meanwhile: the next client list drops it.
            cache_->unfollow(added[i]);
            continue;
        }
        if (track(added[i], *frames[i]) && announce) post(added[i], windowCreated);
    }
}

void X11AccessibilityBackend::noteActiveWindow(bool announce) {
    xcb_window_t active = windows_.activeWindow();
    if (active == XCB_NONE) return;
    // The window manager may announce the new window active before it lists it.
    if (!tracked_.count(active)) syncClientList(announce);
    auto it = tracked_.find(active);
    if (it == tracked_.end() || !it->second.pid) return;
    xcb_window_t& last =
        lastActive_[connection_->applicationProcesses().applicationOf(*it->second.pid)];
    if (last == active) return;
    last = active;
    if (announce) post(active, mainWindowChanged);
}

void X11AccessibilityBackend::announceJoined(pid_t process) {
    std::vector<xcb_window_t> joined;
    for (xcb_window_t window : trackedWindows()) {
        if (tracked_.at(window).pid == process) joined.push_back(window);
    }
    for (xcb_window_t window : joined) post(window, windowCreated);
}

void X11AccessibilityBackend::noteTitleChange(xcb_window_t window) {
    TrackedWindow& record = tracked_.at(window);
    if (record.titleAnnounced) return;
    record.titleAnnounced = true;
    post(window, titleChanged);
}

void X11AccessibilityBackend::checkMinimized(xcb_window_t window) {
    bool minimized = windows_.isMinimized(window);
    if (minimized && !tracked_.at(window).minimized) {
        // A window manager switching desktops may mark the windows it hides iconic before it
        // names the desktop it shows: what minimises a window is read as the server has it
        // now, so that a window merely left on another desktop is not announced.
        connection_->catchUp();
        minimized = windows_.isMinimized(window);
    }
    TrackedWindow& record = tracked_.at(window);
    if (minimized == record.minimized) return;
    record.minimized = minimized;
    if (minimized) post(window, windowMiniaturized);
}

void X11AccessibilityBackend::checkMoved(xcb_window_t window) {
    X11Rect frame = windows_.frame(window);
    TrackedWindow& record = tracked_.at(window);
    bool hasMoved = frame.x != record.frame.x || frame.y != record.frame.y;
    record.frame = frame;
    if (hasMoved) post(window, moved);
}

void X11AccessibilityBackend::checkButtons(xcb_window_t window) {
    const ButtonsSeen buttons{allows(window, ElementKind::closeButton), actions_.canClose(window),
                              allows(window, ElementKind::minimizeButton),
                              allows(window, ElementKind::zoomButton)};
    TrackedWindow& record = tracked_.at(window);
    if (record.buttons == buttons) return;
    record.buttons = buttons;
    post(window, layoutChanged);
}

void X11AccessibilityBackend::post(xcb_window_t window, const std::string& notification) {
    std::optional<std::uint64_t> application;
    if (auto it = tracked_.find(window); it != tracked_.end() && it->second.pid) {
        // Looked up now: the process may have joined an application since it was tracked.
        application = ElementId::application(
                          connection_->applicationProcesses().applicationOf(*it->second.pid))
                          .raw();
    }
    struct Delivery {
        std::uint64_t order;
        std::shared_ptr<X11AXObserver> observer;
        X11AXObserver::Delivery delivery;
    };
    std::vector<Delivery> deliveries;
    for (std::optional<std::uint64_t> element :
         {std::optional<std::uint64_t>{ElementId::window(window).raw()}, application}) {
        if (!element) continue;
        auto registered = registrations_.find(*element);
        if (registered == registrations_.end()) continue;
        for (const Registration& r : registered->second) {
            if (r.notification != notification) continue;
            if (auto observer = r.observer.lock()) {
                deliveries.push_back(
                    {r.order, std::move(observer),
                     // X events carry nothing an information dictionary would hold.
                     {ref(ElementId::window(window)), notification, std::nullopt, r.refcon}});
            }
        }
    }
    // In the order the registrations were made, whichever element they name.
    std::sort(deliveries.begin(), deliveries.end(),
              [](const Delivery& a, const Delivery& b) { return a.order < b.order; });
    for (Delivery& each : deliveries) each.observer->enqueue(std::move(each.delivery));
}

AXError X11AccessibilityBackend::addRegistration(X11AXObserver& observer,
                                                 const AXElementRef& element,
                                                 const std::string& notification,
                                                 AXObserver::Refcon refcon) {
    // Without a round trip: a registration is checked against what the backend knows of the
    // windows, which is never behind what it has announced, and a window that turns out to
    // have gone takes its registrations with it as its going is handled (forget). An
    // application following each of its thousands of windows asks as many times.
    return guarded<AXError>(
        [&]() -> AXError {
            auto id = decode(element);
            if (!id || !exists(*id)) return AXError::invalidUIElement;
            if (id->kind != ElementKind::application && id->kind != ElementKind::window) {
                return AXError::notificationUnsupported;
            }
            std::optional<pid_t> owner =
                id->kind == ElementKind::application ? id->pid() : applicationOf(id->window());
            if (owner != observer.pid()) return AXError::illegalArgument;
            if (!isSupported(notification)) return AXError::notificationUnsupported;
            std::vector<Registration>& registered = registrations_[id->raw()];
            std::erase_if(registered, [](const Registration& r) { return r.observer.expired(); });
            for (const Registration& r : registered) {
                if (r.observer.lock().get() == &observer && r.notification == notification) {
                    return AXError::notificationAlreadyRegistered;
                }
            }
            registered.push_back({observer.shared_from_this(), notification, std::move(refcon),
                                  ++registrationsMade_});
            return AXError::success;
        },
        Deferred::settledFirst, Currency::asKnown);
}

AXError X11AccessibilityBackend::removeRegistration(X11AXObserver& observer,
                                                    const AXElementRef& element,
                                                    const std::string& notification) {
    return guarded<AXError>(
        [&]() -> AXError {
            // Ending a registration needs no living element: a window that has gone may still
            // be unregistered from.
            auto id = decode(element);
            if (!id) return AXError::invalidUIElement;
            auto registered = registrations_.find(id->raw());
            if (registered == registrations_.end()) return AXError::notificationNotRegistered;
            std::vector<Registration>& list = registered->second;
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) {
                return r.observer.lock().get() == &observer && r.notification == notification;
            });
            if (it == list.end()) return AXError::notificationNotRegistered;
            list.erase(it);
            if (list.empty()) registrations_.erase(registered);
            return AXError::success;
        },
        Deferred::settledFirst, Currency::asKnown);
}

}  // namespace platform::x11ax
