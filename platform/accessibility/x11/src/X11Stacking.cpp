// The order of the managed windows as they show on the screen. The window manager's
// _NET_CLIENT_LIST_STACKING is where the order starts, but a manager may publish it late
// (IceWM does so one change late): the server's own stacking of the top-level windows (the
// frames), which is what the screen shows, decides where the two disagree, and the active
// window, which the user has in front, comes first of all.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "X11AccessibilityBackend.h"

namespace platform::x11ax {

namespace {

using TreeReply = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>;

TreeReply queryTree(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
    return TreeReply{xcb_query_tree_reply(c, cookie, nullptr), &std::free};
}

}  // namespace

std::vector<xcb_window_t> X11AccessibilityBackend::rootChildren() {
    xcb_connection_t* c = connection_->xcb();
    TreeReply tree = queryTree(c, xcb_query_tree(c, connection_->root()));
    if (!tree) return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    return {first, first + xcb_query_tree_children_length(tree.get())};
}

std::vector<xcb_window_t> X11AccessibilityBackend::topLevelsOf(
    const std::vector<xcb_window_t>& windows,
    const std::unordered_map<xcb_window_t, std::size_t>& rootChildren) {
    std::vector<xcb_window_t> tops(windows.size(), XCB_NONE);
    // What is remembered holds while that ancestor is still a child of the root.
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto known = topLevels_.find(windows[i]);
        if (known != topLevels_.end() && rootChildren.contains(known->second)) {
            tops[i] = known->second;
        } else {
            unknown.push_back(i);
        }
    }
    // Up the tree, one level of all the windows at a time (a frame is rarely more than three
    // levels above its client).
    xcb_connection_t* c = connection_->xcb();
    std::vector<xcb_window_t> at(windows.size());
    for (std::size_t i : unknown) at[i] = windows[i];
    for (int level = 0; level < 8 && !unknown.empty(); ++level) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(unknown.size());
        for (std::size_t i : unknown) cookies.push_back(xcb_query_tree(c, at[i]));
        std::vector<std::size_t> higher;
        for (std::size_t k = 0; k < unknown.size(); ++k) {
            const std::size_t i = unknown[k];
            TreeReply tree = queryTree(c, cookies[k]);
            if (!tree || tree->parent == XCB_NONE) continue;  // gone meanwhile
            if (tree->parent == tree->root) {
                tops[i] = at[i];
                topLevels_[windows[i]] = at[i];
            } else {
                at[i] = tree->parent;
                higher.push_back(i);
            }
        }
        unknown = std::move(higher);
    }
    return tops;
}

std::vector<xcb_window_t> X11AccessibilityBackend::stackedFrontToBack() {
    if (stackingMemo_ && stackingMemo_->has_value()) return **stackingMemo_;
    // The window manager's order from the top, then any client it has not stacked yet, in
    // mapping order.
    std::vector<xcb_window_t> stacking = windows_.clientListStacking();
    std::vector<xcb_window_t> clients(stacking.rbegin(), stacking.rend());
    std::unordered_set<xcb_window_t> listed(clients.begin(), clients.end());
    for (xcb_window_t window : windows_.clientList()) {
        if (listed.insert(window).second) clients.push_back(window);
    }
    std::erase_if(topLevels_, [&](const auto& entry) { return !listed.contains(entry.first); });

    // The server's order decides between windows shown in top-level windows of their own;
    // one not shown (minimised, or on a desktop not shown), and those that share one, keep
    // their place in the manager's order.
    const std::vector<xcb_window_t> children = rootChildren();
    std::unordered_map<xcb_window_t, std::size_t> height;
    for (std::size_t i = 0; i < children.size(); ++i) height.emplace(children[i], i);
    const std::vector<xcb_window_t> tops = topLevelsOf(clients, height);
    const std::vector<bool> elsewhere = onOtherDesktops(clients);
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        auto record = tracked_.find(clients[i]);
        const bool minimized = record != tracked_.end() && record->second.minimized;
        if (tops[i] == XCB_NONE || minimized || elsewhere[i]) continue;
        places.push_back(i);
    }
    std::vector<std::size_t> shown = places;
    std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
        return height.at(tops[a]) > height.at(tops[b]);
    });
    std::vector<xcb_window_t> ordered = clients;
    for (std::size_t k = 0; k < places.size(); ++k) ordered[places[k]] = clients[shown[k]];
    if (stackingMemo_) *stackingMemo_ = ordered;
    return ordered;
}

std::vector<bool> X11AccessibilityBackend::onOtherDesktops(
    const std::vector<xcb_window_t>& windows) {
    // As X11Windows::isOnOtherDesktop tells it, for all the windows in one read; a window
    // gone counts as shown nowhere.
    // A tracked window's desktop is remembered until it changes.
    xcb_ewmh_connection_t* e = connection_->ewmh();
    std::vector<X11PropertyRequest> requests{
        {connection_->root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL}};
    std::vector<std::optional<std::uint32_t>> desktops(windows.size());
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto record = tracked_.find(windows[i]);
        if (record != tracked_.end() && record->second.desktop) {
            desktops[i] = *record->second.desktop;
            continue;
        }
        requests.push_back({windows[i], e->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL});
        places.push_back(i);
    }
    const std::vector<X11PropertyRead> read = windows_.properties(requests);
    std::vector<bool> elsewhere(windows.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        const X11PropertyRead& desktop = read[k + 1];
        const std::size_t i = places[k];
        if (desktop.gone) {
            elsewhere[i] = true;
            continue;
        }
        const std::vector<std::uint32_t> values =
            desktop.value ? desktop.value->values32() : std::vector<std::uint32_t>{};
        if (!values.empty()) desktops[i] = values[0];
        if (auto record = tracked_.find(windows[i]); record != tracked_.end()) {
            record->second.desktop = desktops[i];
        }
    }
    const std::vector<std::uint32_t> current =
        read[0].value ? read[0].value->values32() : std::vector<std::uint32_t>{};
    if (current.empty()) return elsewhere;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        elsewhere[i] = elsewhere[i] || (desktops[i] && *desktops[i] != X11Windows::allDesktops &&
                                        *desktops[i] != current[0]);
    }
    return elsewhere;
}

std::vector<xcb_window_t> X11AccessibilityBackend::clientsFrontToBack() {
    std::vector<xcb_window_t> clients = stackedFrontToBack();
    // In front of all for the user, also where it shares the screen with windows it does not
    // cover (a tiling manager's) or lies below one kept above the others.
    auto active = std::find(clients.begin(), clients.end(), windows_.activeWindow());
    if (active != clients.end()) std::rotate(clients.begin(), active, active + 1);
    return clients;
}

}  // namespace platform::x11ax
