#include "X11Docks.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace platform {
namespace {

// Levels a holder's top is looked for at most: frames in frames are seldom deeper than two.
constexpr int frameLevels = 8;

std::vector<xcb_window_t> childrenIn(const xcb_query_tree_reply_t& tree) {
    const xcb_window_t* first = xcb_query_tree_children(&tree);
    return {first, first + xcb_query_tree_children_length(&tree)};
}

std::vector<std::uint32_t> cardinalsOf(xcb_connection_t* xcb, xcb_get_property_cookie_t cookie) {
    auto reply = replyOrNothing(xcb, xcb_get_property_reply, cookie);
    if (!reply) return {};
    const std::optional<X11Property> property = toProperty(*reply);
    return property ? property->values32() : std::vector<std::uint32_t>{};
}

}  // namespace

X11Docks::X11Docks(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)), root_(connection_->root()) {}

bool X11Docks::note(const xcb_generic_event_t& event) {
    if (!following_) return false;
    switch (eventType(event)) {
        case XCB_MAP_NOTIFY: {
            const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (map.event == root_) {
                newTops_.insert(map.window);
                return true;
            }
            if (!holders_.contains(map.window)) return false;
            changed_.insert(map.window);
            return true;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto& unmap = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (unmap.event == root_) {
                newTops_.erase(unmap.window);
                return hideWithin(unmap.window);
            }
            auto it = holders_.find(unmap.window);
            return it != holders_.end() && std::exchange(it->second.shown, false);
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window =
                reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
            newTops_.erase(window);
            changed_.erase(window);
            bool hidden = hideWithin(window);
            for (auto& [held, holder] : holders_) {
                if (holder.top == window) holder.top = XCB_NONE;
            }
            if (auto it = holders_.find(window); it != holders_.end()) {
                hidden = it->second.shown || hidden;
                holders_.erase(it);
            }
            return hidden;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto& reparent = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            bool changes = false;
            if (auto it = holders_.find(reparent.window); it != holders_.end()) {
                // Its top is another now, or it is one itself.
                it->second.top = XCB_NONE;
                changed_.insert(reparent.window);
                changes = true;
            }
            if (reparent.event == root_ && reparent.parent == root_) {
                // Given back to the root (by a window manager that ends), maybe shown.
                newTops_.insert(reparent.window);
                changes = true;
            } else if (reparent.event == root_) {
                // Taken into a frame: whatever it held is found there.
                newTops_.erase(reparent.window);
                changes = hideWithin(reparent.window) || changes;
            }
            return changes;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (property.window == root_) {
                if (property.atom != clientListAtom_) return false;
                clientListChanged_ = true;
                return true;
            }
            if (property.atom != strut_ && property.atom != strutPartial_) return false;
            changed_.insert(property.window);
            return true;
        }
        default:
            return false;
    }
}

bool X11Docks::hideWithin(xcb_window_t top) {
    bool hidden = false;
    for (auto& [window, holder] : holders_) {
        if (window != top && holder.top != top) continue;
        hidden = std::exchange(holder.shown, false) || hidden;
    }
    return hidden;
}

std::vector<X11Strut> X11Docks::struts() {
    if (connection_->hasError()) return {};
    if (!following_) {
        start();
    } else if (!newTops_.empty() || !changed_.empty() || clientListChanged_) {
        const std::vector<xcb_window_t> tops(newTops_.begin(), newTops_.end());
        std::vector<xcb_window_t> others(changed_.begin(), changed_.end());
        newTops_.clear();
        changed_.clear();
        if (std::exchange(clientListChanged_, false)) {
            // The windows it lists now and did not before; those gone from it go as windows.
            std::vector<xcb_window_t> listed = clientList();
            std::set_difference(listed.begin(), listed.end(), listed_.begin(), listed_.end(),
                                std::back_inserter(others));
            listed_ = std::move(listed);
        }
        look(tops, std::move(others));
    }
    std::vector<X11Strut> shown;
    for (const auto& [window, holder] : holders_) {
        if (holder.shown) shown.push_back(holder.strut);
    }
    return shown;
}

void X11Docks::start() {
    following_ = true;
    xcb_ewmh_connection_t* ewmh = connection_->ewmh();
    strut_ = ewmh->_NET_WM_STRUT;
    strutPartial_ = ewmh->_NET_WM_STRUT_PARTIAL;
    clientListAtom_ = ewmh->_NET_CLIENT_LIST;
    // Selected before anything is read, so that no change falls between a read and its event.
    connection_->selectEvents(root_,
                              XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_connection_t* xcb = connection_->xcb();
    const xcb_query_tree_cookie_t tree = xcb_query_tree(xcb, root_);
    listed_ = clientList();
    std::vector<xcb_window_t> tops;
    if (auto reply = replyOrNothing(xcb, xcb_query_tree_reply, tree)) tops = childrenIn(*reply);
    look(tops, listed_);
}

std::vector<xcb_window_t> X11Docks::clientList() {
    xcb_connection_t* xcb = connection_->xcb();
    std::vector<std::uint32_t> items = cardinalsOf(
        xcb, xcb_get_property(xcb, 0, root_, clientListAtom_, XCB_ATOM_WINDOW, 0,
                              std::uint32_t{1} << 16));
    std::vector<xcb_window_t> windows(items.begin(), items.end());
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    return windows;
}

void X11Docks::look(const std::vector<xcb_window_t>& tops, std::vector<xcb_window_t> others) {
    // A holder deeper in a top than its children is found again only as itself.
    for (const auto& [window, holder] : holders_) {
        if (holder.top != XCB_NONE && holder.top != window &&
            std::find(tops.begin(), tops.end(), holder.top) != tops.end()) {
            others.push_back(window);
        }
    }
    // The docks a window manager takes in are in its frames, children of the top; frames may
    // bypass the window manager themselves (i3's do).
    const std::vector<xcb_window_t> frames = examine(tops, true, XCB_NONE);
    xcb_connection_t* xcb = connection_->xcb();
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(frames.size());
    for (xcb_window_t frame : frames) trees.push_back(xcb_query_tree(xcb, frame));
    std::vector<std::pair<xcb_window_t, std::vector<xcb_window_t>>> framed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (auto reply = replyOrNothing(xcb, xcb_query_tree_reply, trees[i])) {
            framed.emplace_back(frames[i], childrenIn(*reply));
        }
    }
    std::vector<xcb_window_t> seen = tops;
    for (const auto& [frame, children] : framed) {
        examine(children, false, frame);
        seen.insert(seen.end(), children.begin(), children.end());
    }
    // Each window once.
    std::sort(seen.begin(), seen.end());
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    std::vector<xcb_window_t> rest;
    std::set_difference(others.begin(), others.end(), seen.begin(), seen.end(),
                        std::back_inserter(rest));
    examine(rest, false, XCB_NONE);
    findTops();
}

std::vector<xcb_window_t> X11Docks::examine(const std::vector<xcb_window_t>& windows, bool atTop,
                                            xcb_window_t top) {
    // Selected before anything is read, so that no change falls between a read and its event.
    // A window at the top has its comings and goings told by the root's, one below by its own.
    // Nothing else reads events until every answer is kept: an event read meanwhile would be
    // noted before the older state the answer holds.
    const std::uint32_t mask =
        atTop ? XCB_EVENT_MASK_PROPERTY_CHANGE
              : XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t window : windows) connection_->selectEvents(window, mask);
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t partial;
        xcb_get_property_cookie_t whole;
    };
    xcb_connection_t* xcb = connection_->xcb();
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t window : windows) {
        asked.push_back(
            {xcb_get_window_attributes(xcb, window),
             xcb_get_property(xcb, 0, window, strutPartial_, XCB_ATOM_CARDINAL, 0, 12),
             xcb_get_property(xcb, 0, window, strut_, XCB_ATOM_CARDINAL, 0, 4)});
    }
    const xcb_screen_t* screen = connection_->screen();
    std::vector<xcb_window_t> unheld;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        // Every reply is taken, or xcb would keep it.
        auto attributes = replyOrNothing(xcb, xcb_get_window_attributes_reply, asked[i].attributes);
        const std::vector<std::uint32_t> partial = cardinalsOf(xcb, asked[i].partial);
        const std::vector<std::uint32_t> whole = cardinalsOf(xcb, asked[i].whole);
        const xcb_window_t window = windows[i];
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // The partial strut, when a window has both, says more.
        const std::optional<X11Strut> strut =
            attributes ? X11Strut::fromItems(partial.size() >= 12 ? partial : whole,
                                             screen->width_in_pixels, screen->height_in_pixels)
                       : std::nullopt;
        if (!strut) {
            holders_.erase(window);
            if (shown && atTop) unheld.push_back(window);
            continue;
        }
        auto [it, added] = holders_.try_emplace(window);
        it->second.strut = *strut;
        it->second.shown = shown;
        if (atTop) {
            it->second.top = window;
        } else if (top != XCB_NONE) {
            it->second.top = top;
        }
    }
    return unheld;
}

void X11Docks::findTops() {
    xcb_connection_t* xcb = connection_->xcb();
    // Each holder whose top is not known, and the window its search has reached.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> searches;
    for (const auto& [window, holder] : holders_) {
        if (holder.top == XCB_NONE) searches.emplace_back(window, window);
    }
    for (int level = 0; level < frameLevels && !searches.empty(); ++level) {
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(searches.size());
        for (const auto& [holder, reached] : searches) trees.push_back(xcb_query_tree(xcb, reached));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> further;
        for (std::size_t i = 0; i < searches.size(); ++i) {
            auto reply = replyOrNothing(xcb, xcb_query_tree_reply, trees[i]);
            if (!reply) continue;
            const auto [holder, reached] = searches[i];
            if (reply->parent == root_ || reply->parent == XCB_NONE) {
                if (auto it = holders_.find(holder); it != holders_.end()) it->second.top = reached;
            } else {
                further.emplace_back(holder, reply->parent);
            }
        }
        searches = std::move(further);
    }
}

}  // namespace platform
