#include "X11Docks.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace platform {
namespace {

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

// What one window was found to be.
struct Found {
    bool gone = true;
    bool shown = false;
    std::optional<X11Strut> strut;
};

// The requests that find it out, sent at once; the answers taken in the same order.
struct Asked {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t partial;
    xcb_get_property_cookie_t whole;
};

Asked ask(xcb_connection_t* xcb, xcb_window_t window, xcb_atom_t partial, xcb_atom_t whole) {
    return {xcb_get_window_attributes(xcb, window),
            xcb_get_property(xcb, 0, window, partial, XCB_ATOM_CARDINAL, 0, 12),
            xcb_get_property(xcb, 0, window, whole, XCB_ATOM_CARDINAL, 0, 4)};
}

Found answer(xcb_connection_t* xcb, const Asked& asked, const xcb_screen_t& screen) {
    // Every reply is taken, or xcb would keep it.
    auto attributes = replyOrNothing(xcb, xcb_get_window_attributes_reply, asked.attributes);
    const std::vector<std::uint32_t> partial = cardinalsOf(xcb, asked.partial);
    const std::vector<std::uint32_t> whole = cardinalsOf(xcb, asked.whole);
    Found found;
    if (!attributes) return found;
    found.gone = false;
    found.shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // The partial strut, when a window has both, says more.
    found.strut = X11Strut::fromItems(partial.size() >= 12 ? partial : whole,
                                      screen.width_in_pixels, screen.height_in_pixels);
    return found;
}

}  // namespace

X11Docks::X11Docks(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)),
      root_(connection_->root()),
      strut_(connection_->ewmh()->_NET_WM_STRUT),
      strutPartial_(connection_->ewmh()->_NET_WM_STRUT_PARTIAL),
      clientList_(connection_->ewmh()->_NET_CLIENT_LIST) {}

bool X11Docks::note(const xcb_generic_event_t& event) {
    if (!started_) return false;
    switch (eventType(event)) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (property.window == root_) return property.atom == clientList_;
            if (property.atom != strut_ && property.atom != strutPartial_) return false;
            changed_.insert(property.window);
            return true;
        }
        case XCB_MAP_NOTIFY: {
            const xcb_window_t window =
                reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
            // A window at the top that was hidden, now shown, may be a frame holding a dock.
            if (auto top = tops_.find(window); top != tops_.end() && !top->second) {
                shownSince_.insert(window);
                return true;
            }
            return concerns(window);
        }
        case XCB_UNMAP_NOTIFY:
            return concerns(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
        case XCB_DESTROY_NOTIFY:
            return concerns(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
        case XCB_REPARENT_NOTIFY: {
            // Taken into another frame, or given back to the root: its frame is looked for anew.
            const xcb_window_t window =
                reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window;
            if (!holders_.contains(window)) return false;
            changed_.insert(window);
            return true;
        }
        default:
            return false;
    }
}

bool X11Docks::concerns(xcb_window_t window) const {
    return holders_.contains(window) ||
           std::any_of(holders_.begin(), holders_.end(),
                       [window](const auto& held) { return held.second.frame == window; });
}

std::vector<X11Strut> X11Docks::struts() {
    if (connection_->hasError()) return {};
    xcb_connection_t* xcb = connection_->xcb();
    const xcb_screen_t& screen = *connection_->screen();
    // Selected before anything is read, so that no change falls between a read and its event.
    if (!std::exchange(started_, true)) {
        connection_->selectEvents(root_, XCB_EVENT_MASK_PROPERTY_CHANGE);
    }

    // The top of the tree, the client list and the holders known, in one round trip. The
    // windows at the top that were hidden tell of their showing themselves.
    const xcb_query_tree_cookie_t tree = xcb_query_tree(xcb, root_);
    const xcb_get_property_cookie_t list =
        xcb_get_property(xcb, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, std::uint32_t{1} << 16);
    std::vector<xcb_window_t> held;
    std::vector<Asked> heldAsked;
    for (const auto& [window, holder] : holders_) {
        held.push_back(window);
        heldAsked.push_back(ask(xcb, window, strutPartial_, strut_));
    }
    std::vector<xcb_window_t> children;
    if (auto reply = replyOrNothing(xcb, xcb_query_tree_reply, tree)) children = childrenIn(*reply);
    const std::vector<std::uint32_t> items = cardinalsOf(xcb, list);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Found found = answer(xcb, heldAsked[i], screen);
        if (found.strut) {
            Holder& holder = holders_[held[i]];
            holder.strut = *found.strut;
            holder.shown = found.shown;
        } else {
            holders_.erase(held[i]);
        }
    }
    const std::set<xcb_window_t> shownNow = std::exchange(shownSince_, {});

    // What is new at the top (or shown there since), new in the client list, or changed.
    std::unordered_map<xcb_window_t, bool> tops;
    std::vector<xcb_window_t> newTops;
    for (xcb_window_t child : children) {
        auto it = tops_.find(child);
        if (it == tops_.end() || shownNow.contains(child)) {
            newTops.push_back(child);
        } else {
            tops.emplace(child, it->second);
        }
    }
    std::vector<xcb_window_t> listed(items.begin(), items.end());
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    std::vector<xcb_window_t> others;
    std::set_difference(listed.begin(), listed.end(), listed_.begin(), listed_.end(),
                        std::back_inserter(others));
    listed_ = std::move(listed);
    others.insert(others.end(), changed_.begin(), changed_.end());
    changed_.clear();

    // The docks a window manager takes in are in its frames, children of the top; frames may
    // bypass the window manager themselves (i3's do).
    std::vector<xcb_window_t> frames = examine(newTops, true);
    // Those hidden tell of their showing from now on, and are asked once more, after asking
    // for that: one shown between the two answers is a frame now.
    std::vector<xcb_window_t> hidden;
    for (xcb_window_t top : newTops) {
        if (std::find(frames.begin(), frames.end(), top) == frames.end() &&
            !holders_.contains(top)) {
            connection_->selectEvents(top, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            hidden.push_back(top);
        }
    }
    const std::vector<xcb_window_t> shownMeanwhile = examine(hidden, true);
    frames.insert(frames.end(), shownMeanwhile.begin(), shownMeanwhile.end());
    for (xcb_window_t top : newTops) {
        const bool frame = std::find(frames.begin(), frames.end(), top) != frames.end();
        auto holder = holders_.find(top);
        tops[top] = frame || (holder != holders_.end() && holder->second.shown);
    }
    tops_ = std::move(tops);
    std::vector<xcb_query_tree_cookie_t> trees;
    for (xcb_window_t frame : frames) trees.push_back(xcb_query_tree(xcb, frame));
    for (xcb_query_tree_cookie_t cookie : trees) {
        if (auto reply = replyOrNothing(xcb, xcb_query_tree_reply, cookie)) {
            const std::vector<xcb_window_t> framed = childrenIn(*reply);
            others.insert(others.end(), framed.begin(), framed.end());
        }
    }
    // Each once, and none of those at the top, looked at already.
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    std::erase_if(others, [&](xcb_window_t window) {
        return std::find(newTops.begin(), newTops.end(), window) != newTops.end();
    });
    examine(others, false);

    std::vector<X11Strut> shown;
    for (const auto& [window, holder] : holders_) {
        if (holder.shown) shown.push_back(holder.strut);
    }
    return shown;
}

std::vector<xcb_window_t> X11Docks::examine(const std::vector<xcb_window_t>& windows, bool atTop) {
    if (windows.empty()) return {};
    // A change of the strut is told from now on; of a holder's being shown, once it is one.
    for (xcb_window_t window : windows) {
        connection_->selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
    xcb_connection_t* xcb = connection_->xcb();
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t window : windows) asked.push_back(ask(xcb, window, strutPartial_, strut_));
    std::vector<xcb_window_t> frames;
    std::vector<xcb_window_t> found;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Found window = answer(xcb, asked[i], *connection_->screen());
        if (window.strut) {
            holders_[windows[i]] = {*window.strut, window.shown, XCB_NONE};
            found.push_back(windows[i]);
        } else {
            holders_.erase(windows[i]);
            if (atTop && window.shown) frames.push_back(windows[i]);
        }
    }
    if (found.empty()) return frames;
    // A holder in a frame is shown as the window manager maps the frame, which may come after
    // the holder's own map: the frame's events tell of it.
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(found.size());
    for (xcb_window_t holder : found) trees.push_back(xcb_query_tree(xcb, holder));
    std::vector<xcb_window_t> followed;
    for (std::size_t i = 0; i < found.size(); ++i) {
        auto tree = replyOrNothing(xcb, xcb_query_tree_reply, trees[i]);
        followed.push_back(found[i]);
        if (!tree || tree->parent == root_ || tree->parent == XCB_NONE) continue;
        holders_[found[i]].frame = tree->parent;
        followed.push_back(tree->parent);
    }
    for (xcb_window_t window : followed) {
        connection_->selectEvents(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    // A holder found hidden in its frame is asked again now that the frame's events are
    // selected: a frame mapped before that is seen here, and one mapped after it is told.
    std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> again;
    for (xcb_window_t holder : found) {
        const Holder& known = holders_[holder];
        if (!known.shown && known.frame != XCB_NONE) {
            again.emplace_back(holder, xcb_get_window_attributes(xcb, holder));
        }
    }
    for (const auto& [holder, cookie] : again) {
        auto attributes = replyOrNothing(xcb, xcb_get_window_attributes_reply, cookie);
        holders_[holder].shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    return frames;
}

}  // namespace platform
