// What the window state reads say of the properties a window manager publishes, on a real
// server without a window manager: the test publishes them itself, as one would, so that
// window managers of every kind are played, also those none of the installed ones is.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/PrivateDisplay.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PropertyCache.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Connection;
using platform::X11Windows;
using quillary::e2e::PrivateDisplay;

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

class X11WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A display of its own: a server without clients starts afresh, and may refuse the
        // next one meanwhile.
        display_ = std::make_unique<PrivateDisplay>(PrivateDisplay::Options{.windowManager = false});
        connection = X11Connection::open(display_->name());
        windows = std::make_unique<X11Windows>(*connection);
        window = makeWindow();
        check = makeWindow();
    }
    // The root as no window manager has left it.
    void forgetManager() {
        xcb_ewmh_connection_t* e = connection->ewmh();
        for (xcb_atom_t atom : {e->_NET_SUPPORTED, e->_NET_SUPPORTING_WM_CHECK,
                                e->_NET_CURRENT_DESKTOP}) {
            xcb_delete_property(connection->xcb(), connection->root(), atom);
        }
        connection->roundTrip();
    }

    xcb_window_t makeWindow() {
        const xcb_window_t made = xcb_generate_id(connection->xcb());
        xcb_create_window(connection->xcb(), XCB_COPY_FROM_PARENT, made, connection->root(), 0, 0,
                          10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        return made;
    }
    void set(xcb_window_t on, xcb_atom_t property, xcb_atom_t type,
             const std::vector<std::uint32_t>& values) {
        xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, on, property, type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
    }
    void unset(xcb_window_t on, xcb_atom_t property) {
        xcb_delete_property(connection->xcb(), on, property);
    }
    // A window manager announcing itself with the check window, and what it supports.
    void announce(const std::vector<xcb_atom_t>& supported) {
        xcb_ewmh_connection_t* e = connection->ewmh();
        set(check, e->_NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, {check});
        set(connection->root(), e->_NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, {check});
        set(connection->root(), e->_NET_SUPPORTED, XCB_ATOM_ATOM, supported);
    }

    std::unique_ptr<PrivateDisplay> display_;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11Windows> windows;
    xcb_window_t window = XCB_NONE;
    xcb_window_t check = XCB_NONE;
};

TEST_F(X11WindowStateTest, MinimisedIsHiddenWhereTheManagerMarksItElseIconicOnTheDesktopShown) {
    xcb_ewmh_connection_t* e = connection->ewmh();
    const xcb_atom_t wmState = connection->atom("WM_STATE");
    enum class Manager { none, marksHidden, leavesHiddenUnmarked, goneMarkingHidden };
    struct Case {
        const char* what;
        Manager manager;
        std::uint32_t state;  // WM_STATE
        bool hidden;          // _NET_WM_STATE_HIDDEN
        std::optional<std::uint32_t> desktop;
        std::optional<std::uint32_t> current;
        bool minimized;
    };
    const Case cases[] = {
        {"iconic", Manager::none, X11Windows::iconicState, false, {}, {}, true},
        {"normal", Manager::none, X11Windows::normalState, false, {}, {}, false},
        {"iconic on the desktop shown", Manager::none, X11Windows::iconicState, false, 1, 1, true},
        {"iconic on every desktop", Manager::none, X11Windows::iconicState, false, allDesktops, 0,
         true},
        {"iconic on a desktop not shown", Manager::none, X11Windows::iconicState, false, 1, 0,
         false},
        {"iconic with a desktop, none shown", Manager::none, X11Windows::iconicState, false, 1, {},
         true},
        {"iconic, the manager without hidden", Manager::leavesHiddenUnmarked,
         X11Windows::iconicState, false, 2, 0, false},
        {"iconic, not hidden", Manager::marksHidden, X11Windows::iconicState, false, 0, 0, false},
        {"iconic, not hidden, on a desktop not shown", Manager::marksHidden,
         X11Windows::iconicState, false, 1, 0, false},
        {"hidden", Manager::marksHidden, X11Windows::iconicState, true, 1, 0, true},
        {"hidden and normal", Manager::marksHidden, X11Windows::normalState, true, 0, 0, true},
        // A manager gone leaves what it supported behind, with its check window destroyed.
        {"iconic, the manager that marked hidden gone", Manager::goneMarkingHidden,
         X11Windows::iconicState, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        forgetManager();
        check = makeWindow();
        if (c.manager == Manager::marksHidden || c.manager == Manager::goneMarkingHidden) {
            announce({e->_NET_SUPPORTED, e->_NET_WM_STATE, e->_NET_WM_STATE_HIDDEN});
        } else if (c.manager == Manager::leavesHiddenUnmarked) {
            announce({e->_NET_SUPPORTED, e->_NET_WM_STATE, e->_NET_WM_DESKTOP});
        }
        if (c.manager == Manager::goneMarkingHidden) xcb_destroy_window(connection->xcb(), check);
        set(window, wmState, wmState, {c.state, XCB_NONE});
        if (c.hidden) {
            set(window, e->_NET_WM_STATE, XCB_ATOM_ATOM, {e->_NET_WM_STATE_HIDDEN});
        } else {
            unset(window, e->_NET_WM_STATE);
        }
        if (c.desktop) {
            set(window, e->_NET_WM_DESKTOP, XCB_ATOM_CARDINAL, {*c.desktop});
        } else {
            unset(window, e->_NET_WM_DESKTOP);
        }
        if (c.current) set(connection->root(), e->_NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, {*c.current});
        connection->roundTrip();
        EXPECT_EQ(windows->isMinimized(window), c.minimized) << c.what;
    }
}

TEST_F(X11WindowStateTest, WhatTheManagerSupportsIsReadAnewWhenAnotherTakesOver) {
    xcb_ewmh_connection_t* e = connection->ewmh();
    auto cache = std::make_shared<platform::X11PropertyCache>(connection);
    cache->follow(connection->root());
    X11Windows remembering{*connection, cache};
    EXPECT_FALSE(remembering.supports(e->_NET_CLOSE_WINDOW));

    announce({e->_NET_SUPPORTED, e->_NET_CLOSE_WINDOW});
    connection->catchUp();
    EXPECT_TRUE(remembering.supports(e->_NET_CLOSE_WINDOW));

    // Another manager, with a check window of its own, that does not close windows.
    check = makeWindow();
    announce({e->_NET_SUPPORTED, e->_NET_WM_STATE});
    connection->catchUp();
    EXPECT_FALSE(remembering.supports(e->_NET_CLOSE_WINDOW));
    EXPECT_TRUE(remembering.supports(e->_NET_WM_STATE));
}

}  // namespace
