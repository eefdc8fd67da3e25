#include "platform/x11/X11PropertyCache.h"

#include <algorithm>
#include <map>

namespace platform {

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

const X11PropertyCache::Remembered* X11PropertyCache::remembered(xcb_window_t window,
                                                                 xcb_atom_t atom,
                                                                 std::uint32_t maxWords) const {
    auto it = windows_.find(window);
    if (it == windows_.end()) return nullptr;
    if (it->second.gone) throw X11Error(X11Error::Kind::windowGone, "the window no longer exists");
    auto property = it->second.properties.find(atom);
    if (property == it->second.properties.end()) return nullptr;
    const Remembered& found = property->second;
    return found.complete || found.words >= maxWords ? &found : nullptr;
}

void X11PropertyCache::fetch(const std::vector<X11PropertyRequest>& wanted) {
    // Each property asked once, with the most words any request wants of it.
    std::vector<X11PropertyRequest> requests;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, std::size_t> asked;
    for (const X11PropertyRequest& request : wanted) {
        auto it = windows_.find(request.window);
        if (it == windows_.end() || it->second.gone ||
            remembered(request.window, request.atom, request.maxWords)) {
            continue;
        }
        auto [place, added] = asked.try_emplace({request.window, request.atom}, requests.size());
        if (added) {
            requests.push_back({request.window, request.atom, XCB_ATOM_ANY, request.maxWords});
        } else {
            requests[place->second].maxWords =
                std::max(requests[place->second].maxWords, request.maxWords);
        }
    }
    if (requests.empty()) return;
    // No event is looked at meanwhile, so none can come between a reply and its being
    // remembered.
    const std::vector<X11PropertyRead> reads = readProperties(connection_, requests);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Window& window = windows_[requests[i].window];
        if (reads[i].gone) {
            window.gone = true;
        } else {
            window.properties[requests[i].atom] =
                Remembered{reads[i].value, requests[i].maxWords, reads[i].complete};
        }
    }
}

}  // namespace platform
