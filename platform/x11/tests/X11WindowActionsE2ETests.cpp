// The window actions against a real window manager: openbox on a private Xvfb display, and
// windows of a test client of our own in its own process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/X11TestClient.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11WindowActions.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Connection;
using platform::X11Error;
using platform::X11WindowActions;
using platform::X11Windows;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;
using namespace std::chrono_literals;

// How long the window manager may take for anything: the actions only ask, and the checks
// after them wait for the change to show.
constexpr auto limit = quillary::e2e::patience;

class X11WindowActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        connection = X11Connection::open(display_->name());
        windows = std::make_unique<X11Windows>(*connection);
        actions = std::make_unique<X11WindowActions>(*connection);
        client = std::make_unique<X11TestClient>(*display_);
    }

    bool eventually(const std::function<bool()>& condition) {
        return quillary::e2e::dispatchUntil(*connection, condition, limit);
    }
    // A window of the client, once the window manager manages it and has given it the focus
    // it gives every new window.
    xcb_window_t managedWindow(const std::string& title) {
        xcb_window_t window = client->openWindow(title);
        EXPECT_TRUE(eventually([&] { return windows->isManaged(window); })) << title;
        EXPECT_TRUE(eventually([&] { return windows->activeWindow() == window; })) << title;
        return window;
    }

    static std::unique_ptr<PrivateDisplay> display_;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11Windows> windows;
    std::unique_ptr<X11WindowActions> actions;
    std::unique_ptr<X11TestClient> client;
};

std::unique_ptr<PrivateDisplay> X11WindowActionsTest::display_;

TEST_F(X11WindowActionsTest, ActivateRaisesAndFocusesAnotherWindow) {
    xcb_window_t back = managedWindow("Back");
    xcb_window_t front = managedWindow("Front");
    ASSERT_EQ(windows->clientListStacking().back(), front);

    actions->activate(back);
    EXPECT_TRUE(eventually([&] { return windows->activeWindow() == back; }));
    EXPECT_TRUE(eventually([&] { return windows->clientListStacking().back() == back; }));
}

TEST_F(X11WindowActionsTest, ActivateShowsTheDesktopOfAWindowOnAnotherOneOnly) {
    constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_ewmh_connection_t* e = connection->ewmh();
    const auto cardinal = [&](xcb_window_t window,
                              xcb_atom_t atom) -> std::optional<std::uint32_t> {
        const auto property = windows->property(window, atom, XCB_ATOM_CARDINAL, 1);
        if (!property || property->values32().empty()) return std::nullopt;
        return property->values32().front();
    };
    const auto shown = [&] { return cardinal(connection->root(), e->_NET_CURRENT_DESKTOP); };
    const xcb_window_t away = managedWindow("Away");
    const xcb_window_t everywhere = managedWindow("Everywhere");
    const xcb_window_t home = managedWindow("Home");
    for (const auto& [window, desktop] :
         {std::pair{away, 1u}, std::pair{everywhere, allDesktops}}) {
        xcb_ewmh_request_change_wm_desktop(e, connection->screenNumber(), window, desktop,
                                           XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        connection->flush();
        ASSERT_TRUE(eventually([&] { return cardinal(window, e->_NET_WM_DESKTOP) == desktop; }));
    }
    ASSERT_EQ(shown(), 0u);

    // A window on every desktop is on the one shown; the last step shows the first desktop
    // again for the tests after this one.
    const struct {
        xcb_window_t window;
        std::uint32_t shownAfter;
    } steps[] = {{away, 1}, {everywhere, 1}, {home, 0}};
    for (const auto& step : steps) {
        actions->activate(step.window);
        EXPECT_TRUE(eventually([&] { return windows->activeWindow() == step.window; }));
        EXPECT_TRUE(eventually([&] { return shown() == step.shownAfter; }))
            << "desktop " << shown().value_or(allDesktops) << " shown after activating "
            << step.window;
    }
}

TEST_F(X11WindowActionsTest, MinimiseAndBringBack) {
    xcb_window_t window = managedWindow("Iconic");

    actions->setMinimized(window, true);
    EXPECT_TRUE(eventually([&] { return windows->isMinimized(window); }));
    // The window manager sets _NET_WM_STATE and WM_STATE in requests of their own.
    EXPECT_TRUE(eventually([&] { return windows->wmState(window) == X11Windows::iconicState; }));
    actions->setMinimized(window, true);  // already so: nothing to ask
    EXPECT_TRUE(windows->isMinimized(window));

    actions->setMinimized(window, false);
    EXPECT_TRUE(eventually([&] { return !windows->isMinimized(window); }));
    EXPECT_TRUE(eventually([&] { return windows->activeWindow() == window; }));
}

TEST_F(X11WindowActionsTest, MaximiseAndFullScreenToggle) {
    xcb_window_t window = managedWindow("Stateful");
    xcb_atom_t fullScreen = connection->ewmh()->_NET_WM_STATE_FULLSCREEN;

    // Each toggle goes by the state as it is: the one before has shown first.
    actions->toggleMaximized(window);
    EXPECT_TRUE(eventually([&] { return windows->isMaximized(window); }));
    actions->toggleMaximized(window);
    EXPECT_TRUE(eventually([&] { return !windows->isMaximized(window); }));

    const auto isFullScreen = [&] { return windows->hasState(window, fullScreen); };
    actions->setFullScreen(window, true);
    EXPECT_TRUE(eventually(isFullScreen));
    actions->toggleFullScreen(window);
    EXPECT_TRUE(eventually([&] { return !isFullScreen(); }));
    actions->toggleFullScreen(window);
    EXPECT_TRUE(eventually(isFullScreen));
    actions->setFullScreen(window, false);
    EXPECT_TRUE(eventually([&] { return !isFullScreen(); }));
}

TEST_F(X11WindowActionsTest, CloseAsksTheClientToCloseTheWindow) {
    xcb_window_t keeper = managedWindow("Keeper");
    xcb_window_t closing = managedWindow("Closing");

    EXPECT_TRUE(actions->close(closing));
    EXPECT_TRUE(eventually([&] { return !windows->isManaged(closing); }));
    EXPECT_TRUE(windows->isManaged(keeper));
    // The client destroyed it on the window manager's request; reads of it now fail.
    EXPECT_TRUE(eventually([&] {
        try {
            windows->ensureExists(closing);
            return false;
        } catch (const X11Error& error) {
            return error.kind() == X11Error::Kind::windowGone;
        }
    }));
}

TEST_F(X11WindowActionsTest, AStateChangeOfAGoneWindowIsWindowGone) {
    xcb_window_t window = managedWindow("Doomed");
    client->destroy(window);
    ASSERT_TRUE(eventually([&] { return !windows->isManaged(window); }));

    for (const auto& act : std::initializer_list<std::function<void()>>{
             [&] { actions->setMinimized(window, true); },
             [&] { actions->setFullScreen(window, true); },
             [&] { actions->toggleMaximized(window); }}) {
        try {
            act();
            ADD_FAILURE() << "acted on a window that is gone";
        } catch (const X11Error& error) {
            EXPECT_EQ(error.kind(), X11Error::Kind::windowGone);
        }
    }
}

TEST_F(X11WindowActionsTest, AnActionOnAGoneWindowReturnsAtOnce) {
    xcb_window_t window = managedWindow("Vanished");
    xcb_window_t other = managedWindow("Other");
    client->destroy(window);
    ASSERT_TRUE(eventually([&] { return !windows->isManaged(window); }));
    ASSERT_TRUE(eventually([&] { return windows->activeWindow() == other; }));

    // Nothing can show the change on a window that is gone: the call returns at once.
    for (const auto& [name, act] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"activate", [&] { actions->activate(window); }},
             {"close", [&] { EXPECT_TRUE(actions->close(window)); }}}) {
        const auto start = std::chrono::steady_clock::now();
        act();
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit / 2) << name;
    }
}

// A window manager that answers nothing for a while (busy elsewhere, or hung; here its process
// is stopped): each action asks and returns, without waiting for a change that cannot come
// yet, and what was asked shows once the window manager answers again.
TEST_F(X11WindowActionsTest, EachActionAsksAndReturnsWhileTheWindowManagerAnswersNothing) {
    const xcb_window_t raised = managedWindow("Raised");
    const xcb_window_t minimised = managedWindow("Minimised");
    const xcb_window_t maximised = managedWindow("Maximised");
    const xcb_window_t fullScreen = managedWindow("Full screen");
    const xcb_window_t closed = managedWindow("Closed");
    const xcb_atom_t fullScreenState = connection->ewmh()->_NET_WM_STATE_FULLSCREEN;
    display_->pauseWindowManager();
    // Resumed also when the test fails, for the tests after it on the same display.
    struct Resume {
        ~Resume() { display_->resumeWindowManager(); }
    } resume;

    // The activation last: openbox gives a window the focus as it enters full screen.
    const auto start = std::chrono::steady_clock::now();
    actions->setFullScreen(fullScreen, true);
    actions->toggleMaximized(maximised);
    actions->setMinimized(minimised, true);
    EXPECT_TRUE(actions->close(closed));
    actions->activate(raised);
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit / 2);
    // Nothing has been done yet.
    ASSERT_TRUE(connection->roundTrip());
    EXPECT_EQ(windows->activeWindow(), closed);
    EXPECT_FALSE(windows->isMinimized(minimised));
    EXPECT_FALSE(windows->isMaximized(maximised));
    EXPECT_FALSE(windows->hasState(fullScreen, fullScreenState));
    EXPECT_TRUE(windows->isManaged(closed));

    display_->resumeWindowManager();
    EXPECT_TRUE(eventually([&] { return windows->activeWindow() == raised; }));
    EXPECT_TRUE(eventually([&] { return windows->isMinimized(minimised); }));
    EXPECT_TRUE(eventually([&] { return windows->isMaximized(maximised); }));
    EXPECT_TRUE(eventually([&] { return windows->hasState(fullScreen, fullScreenState); }));
    EXPECT_TRUE(eventually([&] { return !windows->isManaged(closed); }));
}

// The actions on window managers that carry out less of EWMH than openbox, each test on a
// display of its own.
class X11WindowActionsOnManagerTest
    : public ::testing::TestWithParam<PrivateDisplay::WindowManager> {
protected:
    void SetUp() override {
        if (!PrivateDisplay::isInstalled(GetParam())) GTEST_SKIP() << "not installed";
        display = std::make_unique<PrivateDisplay>(PrivateDisplay::Options{.manager = GetParam()});
        connection = X11Connection::open(display->name());
        windows = std::make_unique<X11Windows>(*connection);
        actions = std::make_unique<X11WindowActions>(*connection);
        client = std::make_unique<X11TestClient>(*display);
    }

    bool eventually(const std::function<bool()>& condition) {
        return quillary::e2e::dispatchUntil(*connection, condition, limit);
    }
    xcb_window_t managedWindow(const std::string& title) {
        xcb_window_t window = client->openWindow(title);
        EXPECT_TRUE(eventually([&] { return windows->isManaged(window); })) << title;
        return window;
    }
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t atom) {
        const auto property = windows->property(window, atom, XCB_ATOM_CARDINAL, 1);
        if (!property || property->values32().empty()) return std::nullopt;
        return property->values32().front();
    }
    std::optional<std::uint32_t> shownDesktop() {
        return cardinal(connection->root(), connection->ewmh()->_NET_CURRENT_DESKTOP);
    }

    std::unique_ptr<PrivateDisplay> display;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11Windows> windows;
    std::unique_ptr<X11WindowActions> actions;
    std::unique_ptr<X11TestClient> client;
};

TEST_P(X11WindowActionsOnManagerTest, CloseAsksAClientThatTakesTheRequestAndNeverEndsOneThatDoesNot) {
    const xcb_window_t kept = managedWindow("Kept");
    client->deleteProperty(kept, "WM_PROTOCOLS");
    const xcb_window_t closing = managedWindow("Closing");
    EXPECT_FALSE(actions->canClose(kept));
    EXPECT_TRUE(actions->canClose(closing));

    EXPECT_FALSE(actions->close(kept));
    EXPECT_TRUE(actions->close(closing));
    EXPECT_TRUE(eventually([&] { return !windows->isManaged(closing); }));
    // The client runs on, its other window with it: it still answers, and the server still
    // has the window.
    client->rename(kept, "Kept still");
    EXPECT_TRUE(eventually([&] { return windows->title(kept) == "Kept still"; }));
    EXPECT_TRUE(windows->isManaged(kept));
}

TEST_P(X11WindowActionsOnManagerTest, AWindowOnADesktopNotShownIsNoMinimisedOneAndMinimisesThere) {
    xcb_ewmh_connection_t* e = connection->ewmh();
    if (!windows->supports(e->_NET_WM_DESKTOP)) GTEST_SKIP() << "no desktops";
    const xcb_window_t away = managedWindow("Away");
    const xcb_window_t home = managedWindow("Home");
    ASSERT_TRUE(eventually([&] { return shownDesktop() == 0u; }));
    xcb_ewmh_request_change_wm_desktop(e, connection->screenNumber(), away, 1,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    connection->flush();
    // The window manager takes it off the screen (some mark it iconic then).
    ASSERT_TRUE(eventually([&] {
        return cardinal(away, e->_NET_WM_DESKTOP) == 1u && windows->isOnOtherDesktop(away);
    }));
    EXPECT_FALSE(windows->isMinimized(away));
    EXPECT_FALSE(windows->isMinimized(home));

    // Minimised where it is: the desktop shown stays.
    actions->setMinimized(away, true);
    EXPECT_TRUE(eventually([&] { return windows->isMinimized(away); }));
    EXPECT_EQ(shownDesktop(), 0u);
    EXPECT_FALSE(windows->isMinimized(home));

    // Brought back, as a pager does: its desktop is shown.
    actions->setMinimized(away, false);
    EXPECT_TRUE(eventually([&] { return !windows->isMinimized(away); }));
    EXPECT_TRUE(eventually([&] { return shownDesktop() == 1u; }));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11WindowActionsOnManagerTest,
                         ::testing::Values(PrivateDisplay::WindowManager::openbox,
                                           PrivateDisplay::WindowManager::dwm,
                                           PrivateDisplay::WindowManager::bspwm),
                         [](const auto& info) {
                             return std::string(PrivateDisplay::nameOf(info.param));
                         });

}  // namespace
