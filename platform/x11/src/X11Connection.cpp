#include "platform/x11/X11Connection.h"

#include <poll.h>
#include <xcb/res.h>
// xcb_poll_for_reply: an answer taken without waiting for it.
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/x11/X11PropertyCache.h"

namespace platform {

namespace {

// Conditions that change without an event reaching us are checked at least this often.
constexpr auto waitStep = std::chrono::milliseconds(20);
// How long serverTime waits for the server's answer.
constexpr auto serverTimeLimit = std::chrono::seconds(1);

}  // namespace

X11Error X11Error::fromProtocolError(std::uint8_t errorCode) {
    if (errorCode == XCB_WINDOW || errorCode == XCB_DRAWABLE) {
        return {Kind::windowGone, "the window no longer exists", errorCode};
    }
    return {Kind::protocol, "X protocol error " + std::to_string(errorCode), errorCode};
}

// --- subscriptions ----------------------------------------------------------------------------

X11Subscription::X11Subscription(X11Subscription&& other) noexcept
    : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}

X11Subscription& X11Subscription::operator=(X11Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        connection_ = std::move(other.connection_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void X11Subscription::cancel() {
    if (id_ == 0) return;
    if (auto connection = connection_.lock()) connection->unsubscribe(id_);
    id_ = 0;
    connection_.reset();
}

// --- connecting -----------------------------------------------------------------------------

std::shared_ptr<X11Connection> X11Connection::open(const std::string& display) {
    std::shared_ptr<X11Connection> connection{new X11Connection};
    connection->connect(display);
    return connection;
}

void X11Connection::connect(const std::string& display) {
    owner_ = std::this_thread::get_id();
    connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber_);
    if (xcb_connection_has_error(connection_)) {
        throw X11Error(X11Error::Kind::connectionFailed, "cannot connect to the X display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_ && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        throw X11Error(X11Error::Kind::connectionFailed, "the X display has no such screen");
    }
    screen_ = screens.data;

    // Everything below is sent at once and answered together.
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    xcb_intern_atom_cookie_t timeCookie = xcb_intern_atom(connection_, 0, 13, "_QUILLARY_TIME");
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection_, &xcb_res_id);
    std::optional<xcb_res_query_version_cookie_t> resCookie;
    if (res && res->present) resCookie = xcb_res_query_version(connection_, 1, 2);

    xcb_generic_error_t* error = nullptr;
    ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, ewmhCookies, &error) != 0;
    if (error) std::free(error);
    if (!ewmhReady_) {
        throw X11Error(X11Error::Kind::connectionLost, "the X server did not answer");
    }
    timeAtom_ = takeReply(connection_, xcb_intern_atom_reply, timeCookie)->atom;
    // Xlib's converters connect to the same server as this connection: the display named, or
    // the one $DISPLAY names now.
    const char* fromEnvironment = std::getenv("DISPLAY");
    textDecoder_ = std::make_unique<X11TextDecoder>(
        !display.empty() ? display : (fromEnvironment ? fromEnvironment : ""), ewmh_.UTF8_STRING);
    if (resCookie) {
        auto version = takeReply(connection_, xcb_res_query_version_reply, *resCookie);
        hasResourceExtension_ =
            version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2);
    }

    ownWindow_ = xcb_generate_id(connection_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_void_cookie_t created = xcb_create_window_checked(
        connection_, 0, ownWindow_, root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    if (XcbPtr<xcb_generic_error_t> failed{xcb_request_check(connection_, created)}) {
        throw X11Error::fromProtocolError(failed->error_code);
    }
    selections_[ownWindow_] = {mask, created.sequence, true};
}

X11Connection::~X11Connection() {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (connection_) {
        if (ownWindow_ != XCB_NONE && !hasError()) {
            xcb_destroy_window(connection_, ownWindow_);
            xcb_flush(connection_);
        }
        xcb_disconnect(connection_);
    }
}

xcb_atom_t X11Connection::atom(std::string_view name) {
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data());
    xcb_atom_t atom = takeReply(connection_, xcb_intern_atom_reply, cookie)->atom;
    atoms_.emplace(std::string{name}, atom);
    return atom;
}

const std::shared_ptr<X11PropertyCache>& X11Connection::propertyCache() {
    if (!propertyCache_) propertyCache_ = std::make_shared<X11PropertyCache>(shared_from_this());
    return propertyCache_;
}

void X11Connection::selectEvents(xcb_window_t window, std::uint32_t mask) {
    // What replies brought along is looked at first: the DestroyNotify of a window that had
    // the number before, the answers to earlier selections.
    collectQueuedEvents();
    collectSelectionAnswers();
    Selection& selected = selections_[window];
    // Asked again until the server is known to have taken it: the window may not exist yet
    // when it is first asked, and exist by the next call.
    if (selected.confirmed && (selected.mask | mask) == selected.mask) return;
    selected.mask |= mask;
    // Checked, so that the answer waits for collectSelectionAnswers instead of arriving as
    // an event nobody reads.
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK, &selected.mask);
    selected.request = cookie.sequence;
    selected.confirmed = false;
    unanswered_.push_back({window, cookie.sequence});
}

void X11Connection::reconfirmSelection(xcb_window_t window) {
    if (auto it = selections_.find(window); it != selections_.end()) it->second.confirmed = false;
}

void X11Connection::collectSelectionAnswers() {
    while (!unanswered_.empty()) {
        const SelectionRequest asked = unanswered_.front();
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Answers come in order: one not known yet means none after it is either.
        if (!xcb_poll_for_reply(connection_, asked.request, &reply, &error)) return;
        unanswered_.pop_front();
        std::free(reply);
        const XcbPtr<xcb_generic_error_t> failed{error};
        auto it = selections_.find(asked.window);
        // A later request on the window has the say, or its destruction ended the record.
        if (it == selections_.end() || it->second.request != asked.request) continue;
        if (failed) {
            // The window was not there: nothing is selected on that number.
            selections_.erase(it);
        } else {
            it->second.confirmed = true;
        }
    }
}

void X11Connection::forgetDestroyed(const xcb_generic_event_t& event) {
    const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
    auto it = selections_.find(destroyed.window);
    if (it == selections_.end()) return;
    // The event carries the last request of ours the server had handled when the window went
    // (full_sequence). A selection asked after that was asked of a later window given the same
    // number, or will fail and be forgotten then.
    const auto handledSince = static_cast<std::int32_t>(event.full_sequence - it->second.request);
    if (handledSince >= 0) selections_.erase(it);
}

// --- events -----------------------------------------------------------------------------------

X11Subscription X11Connection::subscribe(EventHandler handler) {
    std::lock_guard lock{subscribersMutex_};
    std::uint64_t id = nextSubscriber_++;
    subscribers_.push_back(std::make_shared<Subscriber>(Subscriber{id, std::move(handler)}));
    return X11Subscription{weak_from_this(), id};
}

X11Subscription X11Connection::watch(EventHandler watcher) {
    std::lock_guard lock{subscribersMutex_};
    std::uint64_t id = nextSubscriber_++;
    watchers_.push_back(std::make_shared<Subscriber>(Subscriber{id, std::move(watcher)}));
    return X11Subscription{weak_from_this(), id};
}

void X11Connection::unsubscribe(std::uint64_t id) {
    std::lock_guard lock{subscribersMutex_};
    std::erase_if(subscribers_, [id](const auto& subscriber) { return subscriber->id == id; });
    std::erase_if(watchers_, [id](const auto& watcher) { return watcher->id == id; });
}

void X11Connection::readInto(bool readSocket) {
    for (;;) {
        xcb_generic_event_t* event =
            readSocket ? xcb_poll_for_event(connection_) : xcb_poll_for_queued_event(connection_);
        if (!event) return;
        queue_.emplace_back(event);
        if (eventType(*event) == XCB_DESTROY_NOTIFY) {
            // The server forgets a destroyed window's selections; so do we, or a new window
            // that reuses the number would keep them. Taken note of as it is read, so that a
            // selection made before its delivery already knows.
            forgetDestroyed(*event);
        }
        std::vector<std::shared_ptr<Subscriber>> watchers;
        {
            std::lock_guard lock{subscribersMutex_};
            watchers = watchers_;
        }
        for (const auto& watcher : watchers) watcher->handler(*event);
    }
}

bool X11Connection::catchUp() {
    const bool answered = roundTrip();
    readInto(false);
    return answered;
}

void X11Connection::deliver(const xcb_generic_event_t& event) {
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    {
        std::lock_guard lock{subscribersMutex_};
        subscribers = subscribers_;
    }
    for (const auto& subscriber : subscribers) {
        {
            // A handler earlier in this delivery may have ended this subscription.
            std::lock_guard lock{subscribersMutex_};
            if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) ==
                subscribers_.end()) {
                continue;
            }
        }
        subscriber->handler(event);
    }
}

std::size_t X11Connection::dispatchPending() {
    if (dispatching_ || !isOwnerThread()) return 0;
    struct Dispatching {
        bool& flag;
        explicit Dispatching(bool& f) : flag(f) { flag = true; }
        ~Dispatching() { flag = false; }
    } guard{dispatching_};
    // What a wake-up would deliver is delivered now: a later event wakes anew.
    wakeUpAwaited_ = false;
    std::size_t delivered = 0;
    for (;;) {
        if (queue_.empty()) readInto(true);
        if (queue_.empty()) break;
        XcbPtr<xcb_generic_event_t> event = std::move(queue_.front());
        queue_.pop_front();
        deliver(*event);
        ++delivered;
    }
    // The answers to selections arrive with the events; taken now, xcb need not keep them.
    collectSelectionAnswers();
    return delivered;
}

bool X11Connection::waitForMore(std::size_t known, Clock::time_point deadline) {
    if (!isOwnerThread()) return false;
    for (;;) {
        readInto(false);
        if (queue_.size() > known) return true;
        if (hasError()) return false;
        auto now = Clock::now();
        if (now >= deadline) return false;
        // Capped so that a far deadline fits poll's argument; the loop waits on.
        auto remaining = std::min<std::chrono::milliseconds>(
            std::chrono::ceil<std::chrono::milliseconds>(deadline - now), std::chrono::minutes(1));
        pollfd descriptor{fileDescriptor(), POLLIN, 0};
        int ready = ::poll(&descriptor, 1, static_cast<int>(remaining.count()));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) readInto(true);
    }
}

bool X11Connection::waitForEvents(Clock::time_point deadline) { return waitForMore(0, deadline); }

bool X11Connection::waitUntil(const std::function<bool()>& condition, Clock::time_point deadline) {
    for (;;) {
        if (condition()) return true;
        auto now = Clock::now();
        if (now >= deadline || hasError()) return false;
        // Events are only read here, not delivered: the caller is in the middle of a
        // synchronous operation, and subscribers hear of them at the next dispatch.
        waitForMore(queue_.size(), std::min(deadline, now + waitStep));
    }
}

void X11Connection::setWakeUpHandler(std::function<void()> handler) {
    wakeUpHandler_ = std::move(handler);
    wakeUpAwaited_ = false;
}

void X11Connection::collectQueuedEvents() {
    if (!isOwnerThread()) return;
    readInto(false);
    if (queue_.empty() || dispatching_ || wakeUpAwaited_ || !wakeUpHandler_) return;
    wakeUpAwaited_ = true;
    wakeUpHandler_();
}

bool X11Connection::roundTrip() {
    xcb_generic_error_t* error = nullptr;
    XcbPtr<xcb_get_input_focus_reply_t> reply{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), &error)};
    if (error) std::free(error);
    return reply != nullptr && error == nullptr;
}

xcb_timestamp_t X11Connection::serverTime() {
    if (!isOwnerThread() || hasError()) return XCB_CURRENT_TIME;
    // Appending nothing to a property of our own window changes nothing, but the server
    // answers with a PropertyNotify stamped with its time.
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, ownWindow_, timeAtom_, XCB_ATOM_INTEGER,
                        32, 0, nullptr);
    xcb_flush(connection_);
    auto deadline = Clock::now() + serverTimeLimit;
    std::size_t searched = 0;
    for (;;) {
        for (; searched < queue_.size(); ++searched) {
            const xcb_generic_event_t& event = *queue_[searched];
            if (eventType(event) != XCB_PROPERTY_NOTIFY) continue;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window != ownWindow_ || notify.atom != timeAtom_) continue;
            xcb_timestamp_t time = notify.time;
            queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(searched));
            collectQueuedEvents();
            return time;
        }
        if (!waitForMore(queue_.size(), deadline)) return XCB_CURRENT_TIME;
    }
}

}  // namespace platform
