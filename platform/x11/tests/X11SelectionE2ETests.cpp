// Window numbers used again, on a real server: a client may give a new window the number of
// one it destroyed, and a list may name a window before it is made. What was selected on, or
// remembered of, the number before must not stand for the new window.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11PropertyCache.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Connection;
using platform::X11PropertyCache;
using platform::X11Windows;
using quillary::e2e::PrivateDisplay;
using namespace std::chrono_literals;

class X11SelectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        watcher = X11Connection::open(display_->name());
        client = X11Connection::open(display_->name());
        subscription = watcher->subscribe([this](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
            const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (change.window == window) ++changes;
        });
        window = xcb_generate_id(client->xcb());
    }
    void TearDown() override { subscription.cancel(); }

    // The client's window under the number, made now.
    void makeWindow() {
        xcb_create_window(client->xcb(), XCB_COPY_FROM_PARENT, window, client->root(), 0, 0, 10,
                          10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        client->roundTrip();
    }
    void destroyWindow() {
        xcb_destroy_window(client->xcb(), window);
        client->roundTrip();
    }
    void setTitle(const std::string& title) {
        xcb_change_property(client->xcb(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(title.size()),
                            title.data());
        client->roundTrip();
    }
    // Whether a change of the window's title reaches the watcher.
    bool titleChangeIsHeard(const std::string& title) {
        // Whatever the watcher asked is in effect before the change.
        watcher->roundTrip();
        const int before = changes;
        setTitle(title);
        return quillary::e2e::dispatchUntil(*watcher, [&] { return changes > before; }, 5s);
    }

    static std::unique_ptr<PrivateDisplay> display_;
    std::shared_ptr<X11Connection> watcher;
    std::shared_ptr<X11Connection> client;
    platform::X11Subscription subscription;
    xcb_window_t window = XCB_NONE;
    int changes = 0;
};

std::unique_ptr<PrivateDisplay> X11SelectionTest::display_;

TEST_F(X11SelectionTest, ASelectionOnAWindowNotMadeYetIsAskedAgainOnceItIs) {
    watcher->selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    watcher->roundTrip();
    makeWindow();
    watcher->selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    EXPECT_TRUE(titleChangeIsHeard("First"));
    // Selected and taken, it is not asked again: nothing is lost by asking twice either.
    watcher->selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    EXPECT_TRUE(titleChangeIsHeard("Second"));
}

TEST_F(X11SelectionTest, AWindowMadeUnderADestroyedWindowsNumberIsSelectedAfresh) {
    makeWindow();
    watcher->selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    ASSERT_TRUE(titleChangeIsHeard("First"));
    destroyWindow();
    makeWindow();
    // The watcher hears of the new window (any reply of the server's tells it of what was
    // there) before the old window's DestroyNotify is delivered: the new one is selected
    // all the same.
    watcher->roundTrip();
    watcher->selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    EXPECT_TRUE(titleChangeIsHeard("Second"));
    watcher->roundTrip();
    watcher->dispatchPending();
    EXPECT_TRUE(titleChangeIsHeard("Third"));
}

TEST_F(X11SelectionTest, ThePropertiesOfAWindowFoundGoneAreReadAfreshWhenItIsFollowedAgain) {
    auto cache = std::make_shared<X11PropertyCache>(watcher);
    X11Windows windows{*watcher, cache};
    // Followed before the window is made: it reads as gone.
    cache->follow(window);
    EXPECT_THROW(windows.title(window), platform::X11Error);
    makeWindow();
    setTitle("First");
    // Followed again once it is listed, it reads as it is, and follows its changes.
    cache->follow(window);
    EXPECT_EQ(windows.title(window), "First");
    setTitle("Second");
    watcher->catchUp();
    EXPECT_EQ(windows.title(window), "Second");
}

}  // namespace
