#include "platform/x11/X11PropertyCache.h"

#include <exception>

namespace platform {

namespace {

std::uint8_t eventType(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

}  // namespace

X11PropertyCache::X11PropertyCache(const std::shared_ptr<X11Connection>& connection)
    : connection_(*connection) {
    watch_ = connection->watch([this](const xcb_generic_event_t& event) { note(event); });
}

void X11PropertyCache::note(const xcb_generic_event_t& event) {
    switch (eventType(event)) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (auto it = windows_.find(change.window); it != windows_.end()) {
                it->second.properties.erase(change.atom);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            // A later window may be given the same number; it starts unknown. One already
            // followed again under it is that later window (the connection noted the event
            // first).
            const xcb_window_t window =
                reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
            if (!connection_.selects(window)) windows_.erase(window);
            break;
        }
        default:
            break;
    }
}

void X11PropertyCache::follow(xcb_window_t window) {
    // Selected before anything is read, so that no change falls between a read and its event.
    const std::uint32_t mask = window == connection_.root()
                                   ? XCB_EVENT_MASK_PROPERTY_CHANGE
                                   : XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    connection_.selectEvents(window, mask);
    // A window found gone whose DestroyNotify never came (its events could not be selected:
    // it was gone before) is asked afresh: its number may have been given to a new window.
    auto [it, added] = windows_.try_emplace(window);
    if (!added && it->second.gone) it->second = Window{};
}

void X11PropertyCache::unfollow(xcb_window_t window) { windows_.erase(window); }

const std::optional<X11Property>* X11PropertyCache::remembered(xcb_window_t window,
                                                              xcb_atom_t atom,
                                                              std::uint32_t maxWords) const {
    auto it = windows_.find(window);
    if (it == windows_.end()) return nullptr;
    if (it->second.gone) throw X11Error(X11Error::Kind::windowGone, "the window no longer exists");
    auto property = it->second.properties.find(atom);
    if (property == it->second.properties.end()) return nullptr;
    const Remembered& found = property->second;
    return found.complete || found.words >= maxWords ? &found.value : nullptr;
}

void X11PropertyCache::fetch(const std::vector<std::pair<xcb_window_t, xcb_atom_t>>& wanted,
                             std::uint32_t maxWords) {
    xcb_connection_t* c = connection_.xcb();
    struct Request {
        xcb_window_t window;
        xcb_atom_t atom;
        xcb_get_property_cookie_t cookie;
    };
    std::vector<Request> requests;
    std::set<std::pair<xcb_window_t, xcb_atom_t>> asked;
    for (const auto& [window, atom] : wanted) {
        auto it = windows_.find(window);
        if (it == windows_.end() || it->second.gone || remembered(window, atom, maxWords)) continue;
        if (!asked.emplace(window, atom).second) continue;
        requests.push_back(
            {window, atom, xcb_get_property(c, 0, window, atom, XCB_ATOM_ANY, 0, maxWords)});
    }
    // Every reply is taken, even after a failure, or xcb would keep it for the connection's
    // lifetime; no event is looked at meanwhile, so none can come between a reply and its
    // being remembered.
    std::exception_ptr failure;
    for (const Request& request : requests) {
        try {
            auto reply = takeReply(c, xcb_get_property_reply, request.cookie);
            windows_[request.window].properties[request.atom] =
                Remembered{toProperty(*reply), maxWords, reply->bytes_after == 0};
        } catch (const X11Error& error) {
            if (error.kind() == X11Error::Kind::windowGone) {
                windows_[request.window].gone = true;
            } else if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace platform
