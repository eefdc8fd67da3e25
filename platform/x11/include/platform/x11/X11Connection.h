#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/x11/ApplicationProcesses.h"
#include "platform/x11/X11Text.h"
#include "platform/x11/XcbReply.h"

namespace platform {

class X11Connection;
class X11PropertyCache;

// The type of an event, without the bit that marks one another client sent.
inline std::uint8_t eventType(const xcb_generic_event_t& event) {
    return event.response_type & 0x7f;
}

// One subscription to a connection's events; destroying or cancelling it ends the
// deliveries. It does not keep the connection alive.
class X11Subscription {
public:
    X11Subscription() = default;
    X11Subscription(std::weak_ptr<X11Connection> connection, std::uint64_t id)
        : connection_(std::move(connection)), id_(id) {}
    X11Subscription(X11Subscription&& other) noexcept;
    X11Subscription& operator=(X11Subscription&& other) noexcept;
    X11Subscription(const X11Subscription&) = delete;
    X11Subscription& operator=(const X11Subscription&) = delete;
    ~X11Subscription() { cancel(); }

    void cancel();

private:
    std::weak_ptr<X11Connection> connection_;
    std::uint64_t id_ = 0;
};

// A connection to an X server, shared by everything of the program that talks to it: the
// accessibility backend, the workspace and the key and pointer monitors.
//
// Thread model: the connection belongs to the thread that opened it. Only that thread
// reads events (dispatchPending, the waits, serverTime) and delivers them to subscribers.
// The program calls dispatchPending from a socket notifier on fileDescriptor(), and again
// whenever the wake-up handler fires: a synchronous request may pull events off the socket
// into memory, where the socket notifier cannot see them. Tests call dispatchPending in a
// loop with waitForEvents.
class X11Connection : public std::enable_shared_from_this<X11Connection> {
public:
    using Clock = std::chrono::steady_clock;
    using EventHandler = std::function<void(const xcb_generic_event_t& event)>;

    // Connects to the display named, or to $DISPLAY when the name is empty. Throws X11Error
    // (connectionFailed) when no X server answers.
    static std::shared_ptr<X11Connection> open(const std::string& display = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return connection_; }
    xcb_ewmh_connection_t* ewmh() { return &ewmh_; }
    int screenNumber() const { return screenNumber_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_->root; }
    // An unmapped window of this connection: the place for timestamps, and a source window
    // for requests that need one.
    xcb_window_t ownWindow() const { return ownWindow_; }
    // Whether the server has the X-Resource extension at version 1.2 (client process ids).
    bool hasResourceExtension() const { return hasResourceExtension_; }

    // The atom of the name, interned on first use and cached.
    xcb_atom_t atom(std::string_view name);

    bool hasError() const { return xcb_connection_has_error(connection_) != 0; }
    int fileDescriptor() const { return xcb_get_file_descriptor(connection_); }
    bool isOwnerThread() const { return std::this_thread::get_id() == owner_; }

    // Adds to the events this connection selects on the window; what others selected there
    // stays selected. A selection counts as made only once the server has taken it: one on
    // a window that does not exist (yet, or any more) is asked again at the next call, and
    // what a destroyed window had selected is forgotten, so that a later window given the
    // same number is selected afresh. Costs no round trip: the server's answer is looked at
    // when later replies or events have brought it anyway.
    void selectEvents(xcb_window_t window, std::uint32_t mask);
    // The window left what the caller follows it for (a window manager's list, say) and may be
    // gone without this connection's hearing of it: the next selectEvents on it asks the
    // server again, for everything selected there so far.
    void reconfirmSelection(xcb_window_t window);
    // Whether events are selected on the window as far as this connection knows: asked for,
    // and neither refused nor ended by the window's destruction. A DestroyNotify delivered
    // while this holds was of an earlier window of that number.
    bool selects(xcb_window_t window) const { return selections_.contains(window); }

    // Every event read from now on is handed to the handler, on the owning thread, in the
    // order of subscription. A handler may subscribe and cancel during a delivery.
    X11Subscription subscribe(EventHandler handler);
    // Every event is shown to the watcher the moment it is read off the connection, before
    // it waits for delivery: also in the middle of a synchronous request, so a watcher must
    // only take note (it may not make requests, subscribe or cancel). Owning thread only.
    X11Subscription watch(EventHandler watcher);

    // Reads every event available without blocking and delivers it. Returns how many were
    // delivered. Does nothing when called from inside a delivery.
    std::size_t dispatchPending();
    // Blocks until an event is available to dispatchPending or the deadline passes; true
    // when one is.
    bool waitForEvents(Clock::time_point deadline);
    // Checks the condition, waiting for events between checks (and at most a short step,
    // for changes that come without an event), until it holds or the deadline passes.
    // Events read meanwhile are kept for dispatchPending. True when the condition held.
    bool waitUntil(const std::function<bool()>& condition, Clock::time_point deadline);

    // Called, on the owning thread, when events wait in memory for dispatchPending that
    // the socket will not announce; once until dispatchPending next runs, which delivers
    // them all however many requests brought them.
    void setWakeUpHandler(std::function<void()> handler);
    // Takes the events that synchronous requests left in memory into the dispatch queue and
    // calls the wake-up handler when there are any and none is awaited. Callers making
    // synchronous requests of their own call it when they are done.
    void collectQueuedEvents();

    void flush() { xcb_flush(connection_); }
    // One request answered by the server: everything sent before it has been processed.
    // False when the connection is broken.
    bool roundTrip();
    // One round trip, after which every event the server sent before answering it has been
    // shown to the watchers: what they noted is then as current as the server. False when
    // the connection is broken.
    bool catchUp();
    // The server's current time, for requests that must carry a real timestamp (such as
    // activating a window); XCB_CURRENT_TIME when the server did not answer in time.
    xcb_timestamp_t serverTime();

    // Which processes on this display form one application: one table for everything that
    // talks to the display, so the workspace and the accessibility backend agree.
    ApplicationProcesses& applicationProcesses() { return applicationProcesses_; }

    // The UTF-8 of text properties read on this display; safe to use from any thread.
    X11TextDecoder& textDecoder() { return *textDecoder_; }

    // What is remembered of window properties on this connection: one memory for everything
    // that reads them here (the workspace, the accessibility backend), so that a property is
    // asked of the server once. Made at the first call; owning thread only.
    const std::shared_ptr<X11PropertyCache>& propertyCache();

private:
    struct Subscriber {
        std::uint64_t id;
        EventHandler handler;
    };

    X11Connection() = default;
    void connect(const std::string& display);
    void unsubscribe(std::uint64_t id);
    // Moves whatever xcb holds into the queue; reads the socket too when `readSocket`.
    void readInto(bool readSocket);
    // Waits until the queue holds more than `known` events; false at the deadline.
    bool waitForMore(std::size_t known, Clock::time_point deadline);
    void deliver(const xcb_generic_event_t& event);
    friend class X11Subscription;

    xcb_connection_t* connection_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    int screenNumber_ = 0;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t ownWindow_ = XCB_NONE;
    xcb_atom_t timeAtom_ = XCB_NONE;
    bool hasResourceExtension_ = false;
    std::thread::id owner_;

    // The events selected on a window: everything asked for there, by the last request
    // (its sequence number), and whether the server is known to have taken it.
    struct Selection {
        std::uint32_t mask = 0;
        std::uint32_t request = 0;
        bool confirmed = false;
    };
    struct SelectionRequest {
        xcb_window_t window;
        std::uint32_t request;
    };
    // Takes the server's answers to the selections that have come in meanwhile, without
    // waiting for any.
    void collectSelectionAnswers();
    void forgetDestroyed(const xcb_generic_event_t& event);

    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    std::map<xcb_window_t, Selection> selections_;
    // Selections sent whose answer has not been taken yet, oldest first.
    std::deque<SelectionRequest> unanswered_;

    // Events read but not yet delivered; owning thread only.
    std::deque<XcbPtr<xcb_generic_event_t>> queue_;
    bool dispatching_ = false;
    std::function<void()> wakeUpHandler_;
    // The wake-up handler was called and no dispatch has run since: an operation that makes
    // a request for each of thousands of windows asks for one dispatch, not thousands.
    bool wakeUpAwaited_ = false;

    ApplicationProcesses applicationProcesses_;
    std::unique_ptr<X11TextDecoder> textDecoder_;
    std::shared_ptr<X11PropertyCache> propertyCache_;

    // Subscriptions may end on any thread.
    std::mutex subscribersMutex_;
    std::vector<std::shared_ptr<Subscriber>> subscribers_;
    std::vector<std::shared_ptr<Subscriber>> watchers_;
    std::uint64_t nextSubscriber_ = 1;
};

}  // namespace platform
