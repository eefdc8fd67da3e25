// Notifications of the X11 accessibility backend. The backend keeps what it last saw of
// every managed window (owner, title, minimised, frame position) and turns the X events
// that change it into notifications: a window joining or leaving _NET_CLIENT_LIST (or
// being destroyed), the active window changing the application's main window, its state
// minimising it (X11Windows::isMinimized), the window manager moving it, its name changing,
// its buttons changing (a close button that comes or goes with what the window manager allows,
// enabled or dimmed as the client comes to take WM_DELETE_WINDOW or drops it), which is a
// change of the window's layout.
// Comparing with what it saw before makes each change one notification, however many events
// announce it.
#include <algorithm>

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
            std::vector<xcb_window_t> windows;
            for (const auto& [each, record] : tracked_) windows.push_back(each);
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
        checkTitle(window);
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

bool X11AccessibilityBackend::track(xcb_window_t window) {
    // Followed before reading, so that no change falls between the read and the events.
    cache_->follow(window);
    try {
        TrackedWindow record;
        record.pid = windows_.pid(window);
        record.title = windows_.title(window).value_or("");
        record.minimized = windows_.isMinimized(window);
        record.frame = windows_.frame(window);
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
    // handed on to a later window of the same number.
    auto ofWindow = [window](std::uint64_t element) {
        auto id = ElementId::decode(element);
        return id && id->kind != ElementKind::application && id->kind != ElementKind::systemWide &&
               id->window() == window;
    };
    std::erase_if(registrations_, [&](const Registration& r) { return ofWindow(r.element); });
}

void X11AccessibilityBackend::syncClientList(bool announce) {
    std::vector<xcb_window_t> clients = windows_.clientList();
    // The events that came in before the list are taken note of first: a window destroyed
    // before the list was made forgets what was remembered of it before a window given its
    // number is followed.
    connection_->collectQueuedEvents();
    std::vector<xcb_window_t> gone;
    for (const auto& [window, record] : tracked_) {
        if (std::find(clients.begin(), clients.end(), window) == clients.end()) {
            gone.push_back(window);
        }
    }
    for (xcb_window_t window : gone) forget(window, announce);
    std::vector<xcb_window_t> added;
    for (xcb_window_t window : clients) {
        if (!tracked_.count(window)) added.push_back(window);
    }
    // What tracking reads of the new windows is asked for all of them at once.
    xcb_ewmh_connection_t* e = connection_->ewmh();
    std::vector<std::pair<xcb_window_t, xcb_atom_t>> wanted;
    for (xcb_window_t window : added) {
        cache_->follow(window);
        for (xcb_atom_t atom :
             {e->_NET_WM_PID, xcb_atom_t{XCB_ATOM_WM_CLIENT_MACHINE}, e->_NET_WM_WINDOW_TYPE,
              e->_NET_WM_NAME, xcb_atom_t{XCB_ATOM_WM_NAME}, wmState_, e->_NET_WM_STATE,
              e->_NET_WM_DESKTOP}) {
            wanted.emplace_back(window, atom);
        }
    }
    windows_.prefetch(wanted);
    for (xcb_window_t window : added) {
        if (track(window) && announce) post(window, windowCreated);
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
    for (const auto& [window, record] : tracked_) {
        if (record.pid == process) joined.push_back(window);
    }
    for (xcb_window_t window : joined) post(window, windowCreated);
}

void X11AccessibilityBackend::checkTitle(xcb_window_t window) {
    std::string title = windows_.title(window).value_or("");
    TrackedWindow& record = tracked_.at(window);
    if (title == record.title) return;
    record.title = std::move(title);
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
    std::uint64_t element = ElementId::window(window).raw();
    std::vector<std::pair<std::shared_ptr<X11AXObserver>, X11AXObserver::Delivery>> deliveries;
    for (const Registration& r : registrations_) {
        if (r.notification != notification) continue;
        if (r.element != element && r.element != application) continue;
        if (auto observer = r.observer.lock()) {
            deliveries.push_back(
                {std::move(observer),
                 // X events carry nothing an information dictionary would hold.
                 {ref(ElementId::window(window)), notification, std::nullopt, r.refcon}});
        }
    }
    for (auto& [observer, delivery] : deliveries) observer->enqueue(std::move(delivery));
}

AXError X11AccessibilityBackend::addRegistration(X11AXObserver& observer,
                                                 const AXElementRef& element,
                                                 const std::string& notification,
                                                 AXObserver::Refcon refcon) {
    return guarded<AXError>([&]() -> AXError {
        auto id = decode(element);
        if (!id || !exists(*id)) return AXError::invalidUIElement;
        if (id->kind != ElementKind::application && id->kind != ElementKind::window) {
            return AXError::notificationUnsupported;
        }
        std::optional<pid_t> owner =
            id->kind == ElementKind::application ? id->pid() : applicationOf(id->window());
        if (owner != observer.pid()) return AXError::illegalArgument;
        if (!isSupported(notification)) return AXError::notificationUnsupported;
        std::erase_if(registrations_, [](const Registration& r) { return r.observer.expired(); });
        for (const Registration& r : registrations_) {
            if (r.observer.lock().get() == &observer && r.element == id->raw() &&
                r.notification == notification) {
                return AXError::notificationAlreadyRegistered;
            }
        }
        registrations_.push_back(
            {observer.shared_from_this(), id->raw(), notification, std::move(refcon)});
        return AXError::success;
    });
}

AXError X11AccessibilityBackend::removeRegistration(X11AXObserver& observer,
                                                    const AXElementRef& element,
                                                    const std::string& notification) {
    return guarded<AXError>([&]() -> AXError {
        // Ending a registration needs no living element: a window that has gone may still
        // be unregistered from.
        auto id = decode(element);
        if (!id) return AXError::invalidUIElement;
        auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& r) {
            return r.observer.lock().get() == &observer && r.element == id->raw() &&
                   r.notification == notification;
        });
        if (it == registrations_.end()) return AXError::notificationNotRegistered;
        registrations_.erase(it);
        return AXError::success;
    });
}

}  // namespace platform::x11ax
