// The X11 accessibility backend against a real X server: a private Xvfb display with
// openbox, and test clients of our own in their own processes.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/Dispatch.h"
#include "e2e/FileManager.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/X11TestClient.h"
#include "platform/accessibility/x11/X11Accessibility.h"
#include "platform/tasks/RunLoop.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PropertyCache.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::AXElementRef;
using platform::AXError;
using platform::AXObject;
using platform::AXObserver;
using platform::CGPoint;
using platform::CGSize;
using platform::X11Connection;
using platform::X11Rect;
using platform::X11Windows;
using quillary::e2e::FileManager;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;
using namespace std::chrono_literals;

// How long the window manager may take for anything; the tests poll, so this only bounds
// a failing test.
constexpr auto patience = quillary::e2e::patience;

class X11AccessibilityTest : public ::testing::Test {
protected:
    // One display per test process: ctest runs each test in a process of its own.
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        connection = X11Connection::open(display_->name());
        ax = platform::makeX11Accessibility(connection);
        windows = std::make_unique<X11Windows>(*connection);
        client = std::make_unique<X11TestClient>(*display_);
        app = ax->applicationElement(client->pid());
    }

    // Delivers X events and run-loop work until the condition holds.
    bool pumpUntil(const std::function<bool()>& condition,
                   X11Connection::Clock::duration limit = patience) {
        return quillary::e2e::dispatchUntil(*connection, condition, limit,
                                            [this] { loop->runUntilIdle(); });
    }

    bool becomesActive(xcb_window_t window) {
        return pumpUntil([&] { return windows->activeWindow() == window; });
    }

    std::vector<AXElementRef> windowsOf(const AXElementRef& application) {
        std::vector<AXElementRef> result;
        auto answer = ax->copyAttributeValue(application, "AXWindows");
        if (!answer.value) return result;
        for (const AXObject& item : *answer.value->getIf<AXObject::Array>()) {
            result.push_back(*item.getIf<AXElementRef>());
        }
        return result;
    }

    // The window's element, once the window manager manages it.
    AXElementRef managed(xcb_window_t window, const AXElementRef& application) {
        std::optional<AXElementRef> found;
        bool listed = pumpUntil([&] {
            for (const AXElementRef& element : windowsOf(application)) {
                if (attribute(element, "AXTitle") == title(window)) found = element;
            }
            return found.has_value();
        });
        EXPECT_TRUE(listed) << "window " << window << " never listed";
        return found.value_or(application);
    }
    AXElementRef managed(xcb_window_t window) { return managed(window, app); }

    std::optional<AXObject> attribute(const AXElementRef& element, const std::string& name) {
        return ax->copyAttributeValue(element, name).value;
    }
    AXError attributeError(const AXElementRef& element, const std::string& name) {
        return ax->copyAttributeValue(element, name).error;
    }
    // The titles of the application's windows, in its order.
    std::vector<std::string> titlesOf(const AXElementRef& application) {
        std::vector<std::string> titles;
        for (const AXElementRef& window : windowsOf(application)) {
            const std::optional<AXObject> title = attribute(window, "AXTitle");
            const std::string* text = title ? title->getIf<std::string>() : nullptr;
            titles.push_back(text ? *text : std::string());
        }
        return titles;
    }
    std::optional<AXObject> title(xcb_window_t window) {
        auto text = windows->title(window);
        if (!text) return std::nullopt;
        return AXObject{*text};
    }
    AXElementRef button(const AXElementRef& window, const std::string& name) {
        auto value = attribute(window, name);
        EXPECT_TRUE(value && value->is<AXElementRef>()) << name;
        return value ? *value->getIf<AXElementRef>() : window;
    }
    bool minimized(xcb_window_t window) {
        return windows->wmState(window) == X11Windows::iconicState;
    }
    bool hasState(xcb_window_t window, xcb_atom_t state) {
        auto states = windows->atoms(window, connection->ewmh()->_NET_WM_STATE);
        return states && std::find(states->begin(), states->end(), state) != states->end();
    }

    static std::unique_ptr<PrivateDisplay> display_;
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<platform::Accessibility> ax;
    std::unique_ptr<X11Windows> windows;
    std::unique_ptr<X11TestClient> client;
    std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::current();
    AXElementRef app{nullptr, 0};
};

std::unique_ptr<PrivateDisplay> X11AccessibilityTest::display_;

TEST_F(X11AccessibilityTest, ListsAnApplicationsWindowsWithTheirAttributes) {
    EXPECT_TRUE(ax->isProcessTrusted({}));
    EXPECT_TRUE(ax->isProcessTrusted({{"AXTrustedCheckOptionPrompt", AXObject{true}}}));

    xcb_window_t alpha = client->openWindow("Alpha");
    xcb_window_t beta = client->openWindow("Beta");
    // Without _NET_WM_PID the window's process comes from the X-Resource extension.
    xcb_window_t gamma = client->openWindow("Gamma", {.withPid = false});
    managed(alpha), managed(beta), managed(gamma);

    std::set<std::string> titles;
    for (const AXElementRef& window : windowsOf(app)) {
        titles.insert(*attribute(window, "AXTitle")->getIf<std::string>());
        EXPECT_EQ(attribute(window, "AXRole"), AXObject{"AXWindow"});
        EXPECT_EQ(attribute(window, "AXSubrole"), AXObject{"AXStandardWindow"});
        EXPECT_EQ(attribute(window, "AXParent"), AXObject{app});
        EXPECT_EQ(ax->pid(window).value, client->pid());
        EXPECT_EQ(attribute(window, "AXMinimized"), AXObject{false});
        EXPECT_EQ(attribute(window, "AXFullScreen"), AXObject{false});
        auto size =
            std::get<CGSize>(attribute(window, "AXSize")->getIf<platform::AXBoxedValue>()->value);
        EXPECT_GT(size.width, 320);  // the client's 320 by 200, and the frame around it
        EXPECT_GT(size.height, 200);
        for (const char* name :
             {"AXCloseButton", "AXMinimizeButton", "AXZoomButton", "AXFullScreenButton"}) {
            AXElementRef pressable = button(window, name);
            EXPECT_EQ(attribute(pressable, "AXRole"), AXObject{"AXButton"});
            EXPECT_EQ(attribute(pressable, "AXSubrole"), AXObject{name});
            EXPECT_EQ(attribute(pressable, "AXParent"), AXObject{window});
            EXPECT_EQ(ax->copyActionNames(pressable).value, AXObject{AXObject::Array{"AXPress"}});
        }
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Alpha", "Beta", "Gamma"}));

    // The window manager made the last window active; it is the main one, the others not.
    ASSERT_TRUE(becomesActive(gamma));
    AXElementRef front = managed(gamma);
    EXPECT_EQ(attribute(front, "AXMain"), AXObject{true});
    EXPECT_EQ(attribute(managed(alpha), "AXMain"), AXObject{false});
    EXPECT_EQ(attribute(app, "AXFrontmost"), AXObject{true});

    // What the position says is what lies there on top.
    auto position =
        std::get<CGPoint>(attribute(front, "AXPosition")->getIf<platform::AXBoxedValue>()->value);
    auto hit =
        ax->copyElementAtPosition(ax->systemWideElement(), static_cast<float>(position.x + 50),
                                  static_cast<float>(position.y + 50));
    EXPECT_EQ(hit.error, AXError::success);
    EXPECT_EQ(hit.value, front);

    // A window that cannot be resized cannot be zoomed: the window manager allows no
    // maximising, and the window has no zoom button.
    xcb_window_t fixed = client->openWindow("Fixed", {.fixedSize = true});
    AXElementRef fixedElement = managed(fixed);
    EXPECT_EQ(attributeError(fixedElement, "AXZoomButton"), AXError::noValue);
    EXPECT_EQ(attributeError(fixedElement, "AXCloseButton"), AXError::success);

    auto several = ax->copyMultipleAttributeValues(front, {"AXTitle", "AXBogus", "AXRole"});
    EXPECT_EQ(several.value, AXObject(AXObject::Array{
                                 "Gamma", AXError{AXError::attributeUnsupported}, "AXWindow"}));
    EXPECT_EQ(attributeError(front, "AXBogus"), AXError::attributeUnsupported);
    EXPECT_EQ(
        ax->copyAttributeValues(app, "AXWindows", 1, 5).value->getIf<AXObject::Array>()->size(),
        3u);  // of four windows

    // The connection belongs to this thread; elsewhere the backend does not touch it.
    auto elsewhere =
        std::async(std::launch::async, [&] { return attributeError(front, "AXTitle"); });
    EXPECT_EQ(elsewhere.get(), AXError::cannotComplete);
}

TEST_F(X11AccessibilityTest, ProcessesWithoutWindowsAndBadIdentifiers) {
    // Process numbers stay below the kernel's limit, so the limit itself names none.
    pid_t unused = 0;
    std::ifstream{"/proc/sys/kernel/pid_max"} >> unused;
    ASSERT_GT(unused, 0);
    AXElementRef nobody = ax->applicationElement(unused);
    EXPECT_EQ(attributeError(nobody, "AXWindows"), AXError::invalidUIElement);
    EXPECT_EQ(ax->createObserver(unused, {}).error, AXError::invalidUIElement);
    EXPECT_EQ(ax->createObserver(0, {}).error, AXError::illegalArgument);
    EXPECT_EQ(ax->createObserver(-1, {}).error, AXError::illegalArgument);

    // A running client without windows is an application with an empty list.
    EXPECT_EQ(attribute(app, "AXWindows"), AXObject{AXObject::Array{}});
    EXPECT_EQ(attribute(app, "AXFrontmost"), AXObject{false});
    EXPECT_EQ(ax->setAttributeValue(app, "AXFrontmost", AXObject{true}), AXError::cannotComplete);

    struct Timeout {
        float seconds;
        AXError error;
    };
    for (Timeout t :
         {Timeout{-1, AXError::illegalArgument}, Timeout{std::nanf(""), AXError::illegalArgument},
          Timeout{0.25f, AXError::success}, Timeout{0, AXError::success}}) {
        EXPECT_EQ(ax->setMessagingTimeout(app, t.seconds), t.error) << t.seconds;
    }
}

TEST(X11AccessibilityTrust, NeedsAnEwmhWindowManager) {
    PrivateDisplay bare{{.windowManager = false}};
    auto connection = X11Connection::open(bare.name());
    EXPECT_FALSE(platform::makeX11Accessibility(connection)->isProcessTrusted({}));
}

TEST_F(X11AccessibilityTest, RaiseAndFrontmostActivateThroughTheWindowManager) {
    X11TestClient other{*display_};
    AXElementRef otherApp = ax->applicationElement(other.pid());
    xcb_window_t one = client->openWindow("One");
    xcb_window_t two = client->openWindow("Two");
    xcb_window_t elsewhere = other.openWindow("Elsewhere");
    AXElementRef oneElement = managed(one);
    AXElementRef twoElement = managed(two);
    managed(elsewhere, otherApp);
    // openbox gives a new window the focus a moment after listing it.
    ASSERT_TRUE(becomesActive(elsewhere));

    // An application lists its windows front to back: the one raised last comes first.
    EXPECT_EQ(ax->performAction(twoElement, "AXRaise"), AXError::success);
    ASSERT_TRUE(becomesActive(two));
    EXPECT_TRUE(pumpUntil([&] { return windowsOf(app) == std::vector{twoElement, oneElement}; }));
    EXPECT_EQ(ax->performAction(oneElement, "AXRaise"), AXError::success);
    ASSERT_TRUE(becomesActive(one));
    EXPECT_TRUE(pumpUntil([&] { return windowsOf(app) == std::vector{oneElement, twoElement}; }));
    EXPECT_EQ(attribute(oneElement, "AXMain"), AXObject{true});
    EXPECT_EQ(attribute(twoElement, "AXMain"), AXObject{false});
    EXPECT_EQ(attribute(app, "AXFrontmost"), AXObject{true});

    EXPECT_EQ(ax->setAttributeValue(otherApp, "AXFrontmost", AXObject{true}), AXError::success);
    ASSERT_TRUE(becomesActive(elsewhere));
    EXPECT_EQ(attribute(otherApp, "AXFrontmost"), AXObject{true});
    EXPECT_EQ(attribute(app, "AXFrontmost"), AXObject{false});
    // The application in the back keeps the main window it had last.
    EXPECT_EQ(attribute(oneElement, "AXMain"), AXObject{true});
    EXPECT_EQ(attribute(twoElement, "AXMain"), AXObject{false});

    EXPECT_EQ(ax->performAction(twoElement, "AXRaise"), AXError::success);
    ASSERT_TRUE(becomesActive(two));
    EXPECT_EQ(attribute(twoElement, "AXMain"), AXObject{true});
    EXPECT_EQ(attribute(oneElement, "AXMain"), AXObject{false});
    EXPECT_EQ(ax->performAction(twoElement, "AXPress"), AXError::actionUnsupported);
}

TEST_F(X11AccessibilityTest, MinimiseZoomAndFullScreenTakeEffect) {
    xcb_window_t window = client->openWindow("Changeable");
    AXElementRef element = managed(window);
    xcb_ewmh_connection_t* e = connection->ewmh();

    EXPECT_EQ(ax->performAction(button(element, "AXMinimizeButton"), "AXPress"), AXError::success);
    ASSERT_TRUE(pumpUntil([&] { return minimized(window); }));
    EXPECT_EQ(attribute(element, "AXMinimized"), AXObject{true});
    EXPECT_EQ(ax->setAttributeValue(element, "AXMinimized", AXObject{false}), AXError::success);
    ASSERT_TRUE(pumpUntil([&] { return !minimized(window); }));
    EXPECT_EQ(attribute(element, "AXMinimized"), AXObject{false});
    EXPECT_EQ(ax->setAttributeValue(element, "AXMinimized", AXObject{true}), AXError::success);
    ASSERT_TRUE(pumpUntil([&] { return minimized(window); }));
    EXPECT_EQ(ax->setAttributeValue(element, "AXMinimized", AXObject{false}), AXError::success);
    ASSERT_TRUE(pumpUntil([&] { return !minimized(window); }));

    AXElementRef zoom = button(element, "AXZoomButton");
    auto maximized = [&] {
        return hasState(window, e->_NET_WM_STATE_MAXIMIZED_VERT) &&
               hasState(window, e->_NET_WM_STATE_MAXIMIZED_HORZ);
    };
    EXPECT_EQ(ax->performAction(zoom, "AXPress"), AXError::success);
    ASSERT_TRUE(pumpUntil(maximized));
    EXPECT_EQ(ax->performAction(zoom, "AXPress"), AXError::success);
    ASSERT_TRUE(pumpUntil([&] {
        return !hasState(window, e->_NET_WM_STATE_MAXIMIZED_VERT) &&
               !hasState(window, e->_NET_WM_STATE_MAXIMIZED_HORZ);
    }));

    EXPECT_EQ(ax->setAttributeValue(element, "AXFullScreen", AXObject{true}), AXError::success);
    ASSERT_TRUE(pumpUntil([&] { return hasState(window, e->_NET_WM_STATE_FULLSCREEN); }));
    EXPECT_EQ(attribute(element, "AXFullScreen"), AXObject{true});
    EXPECT_EQ(ax->setAttributeValue(element, "AXFullScreen", AXObject{false}), AXError::success);
    ASSERT_TRUE(pumpUntil([&] { return !hasState(window, e->_NET_WM_STATE_FULLSCREEN); }));

    // What may be set, and with what.
    EXPECT_EQ(ax->isAttributeSettable(element, "AXMinimized").value, true);
    EXPECT_EQ(ax->isAttributeSettable(element, "AXTitle").value, false);
    EXPECT_EQ(ax->isAttributeSettable(element, "AXBogus").error, AXError::attributeUnsupported);
    EXPECT_EQ(ax->setAttributeValue(element, "AXMinimized", AXObject{"yes"}),
              AXError::illegalArgument);
    EXPECT_EQ(ax->setAttributeValue(element, "AXTitle", AXObject{"Renamed"}),
              AXError::attributeUnsupported);
}

TEST_F(X11AccessibilityTest, CloseButtonClosesTheWindow) {
    xcb_window_t window = client->openWindow("Closable");
    AXElementRef element = managed(window);
    AXElementRef close = button(element, "AXCloseButton");

    EXPECT_EQ(ax->performAction(close, "AXPress"), AXError::success);
    ASSERT_TRUE(pumpUntil([&] { return windowsOf(app).empty(); }));
    EXPECT_EQ(attributeError(element, "AXTitle"), AXError::invalidUIElement);
    EXPECT_EQ(ax->performAction(element, "AXRaise"), AXError::invalidUIElement);
    EXPECT_EQ(ax->performAction(close, "AXPress"), AXError::invalidUIElement);
}

TEST_F(X11AccessibilityTest, WindowDestroyedDuringAReadIsAnInvalidElement) {
    xcb_window_t keeper = client->openWindow("Keeper");
    xcb_window_t doomed = client->openWindow("Doomed");
    managed(keeper);
    AXElementRef element = managed(doomed);

    // A window manager that has not caught up yet with a client destroying its window
    // still lists the window. The test stands in for one by publishing the list as it was
    // before: every read now meets a window that is gone.
    std::vector<xcb_window_t> before = windows->clientList();
    client->destroy(doomed);
    ASSERT_TRUE(pumpUntil([&] { return windows->clientList().size() + 1 == before.size(); }));
    std::vector<xcb_window_t> after = windows->clientList();
    auto publish = [&](const std::vector<xcb_window_t>& list) {
        xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, connection->root(),
                            connection->ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        connection->roundTrip();
    };
    publish(before);
    struct Restore {
        std::function<void()> restore;
        ~Restore() { restore(); }
    } restore{[&] { publish(after); }};

    EXPECT_EQ(attributeError(element, "AXTitle"), AXError::invalidUIElement);
    EXPECT_EQ(attributeError(element, "AXMinimized"), AXError::invalidUIElement);
    EXPECT_EQ(ax->copyMultipleAttributeValues(element, {"AXRole", "AXPosition"}).error,
              AXError::invalidUIElement);
    EXPECT_EQ(ax->pid(element).error, AXError::invalidUIElement);
    EXPECT_EQ(ax->performAction(element, "AXRaise"), AXError::invalidUIElement);
    EXPECT_EQ(ax->setAttributeValue(element, "AXMinimized", AXObject{true}),
              AXError::invalidUIElement);
    // The application lists only what still exists.
    EXPECT_EQ(windowsOf(app).size(), 1u);
    EXPECT_EQ(attribute(windowsOf(app).at(0), "AXTitle"), AXObject{"Keeper"});
}

TEST_F(X11AccessibilityTest, NotificationsArriveOnceEach) {
    xcb_window_t first = client->openWindow("First");
    AXElementRef firstElement = managed(first);
    // Its activation is announced before the observer exists.
    ASSERT_TRUE(becomesActive(first));

    struct Seen {
        AXElementRef element;
        std::string notification;
    };
    std::vector<Seen> seen;
    auto observer =
        ax->createObserver(client->pid(), [&](AXObserver&, const AXElementRef& element,
                                              const std::string& name, const AXObserver::Refcon&) {
            seen.push_back({element, name});
        });
    ASSERT_EQ(observer.error, AXError::success);
    loop->addSource((*observer.value)->runLoopSource());
    AXObserver& o = **observer.value;
    for (const char* name : {"AXWindowCreated", "AXMainWindowChanged", "AXWindowMiniaturized"}) {
        EXPECT_EQ(o.addNotification(app, name, {}), AXError::success) << name;
    }
    for (const char* name : {"AXUIElementDestroyed", "AXMoved", "AXTitleChanged"}) {
        EXPECT_EQ(o.addNotification(firstElement, name, {}), AXError::success) << name;
    }
    EXPECT_EQ(o.addNotification(app, "AXWindowCreated", {}),
              AXError::notificationAlreadyRegistered);
    EXPECT_EQ(o.addNotification(app, "AXValueChanged", {}), AXError::notificationUnsupported);
    EXPECT_EQ(o.removeNotification(firstElement, "AXWindowCreated"),
              AXError::notificationNotRegistered);
    EXPECT_EQ(o.addNotification(ax->applicationElement(::getpid()), "AXMoved", {}),
              AXError::illegalArgument);  // another process's element

    auto count = [&](const AXElementRef& element, const std::string& name) {
        return std::count_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.element == element && s.notification == name;
        });
    };
    auto arrives = [&](const AXElementRef& element, const std::string& name) {
        return pumpUntil([&] { return count(element, name) > 0; });
    };

    xcb_window_t second = client->openWindow("Second");
    AXElementRef secondElement = managed(second);
    EXPECT_TRUE(arrives(secondElement, "AXWindowCreated"));
    ASSERT_TRUE(becomesActive(second));

    client->rename(first, "First, renamed");
    EXPECT_TRUE(arrives(firstElement, "AXTitleChanged"));

    client->move(first, 400, 300);
    EXPECT_TRUE(arrives(firstElement, "AXMoved"));

    EXPECT_EQ(ax->performAction(firstElement, "AXRaise"), AXError::success);
    EXPECT_TRUE(arrives(firstElement, "AXMainWindowChanged"));

    EXPECT_EQ(ax->setAttributeValue(firstElement, "AXMinimized", AXObject{true}), AXError::success);
    EXPECT_TRUE(arrives(firstElement, "AXWindowMiniaturized"));

    client->destroy(first);
    EXPECT_TRUE(arrives(firstElement, "AXUIElementDestroyed"));

    // Whatever else the window manager still does, no change is announced twice.
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(count(secondElement, "AXWindowCreated"), 1);
    for (const char* name :
         {"AXTitleChanged", "AXMoved", "AXWindowMiniaturized", "AXUIElementDestroyed"}) {
        EXPECT_EQ(count(firstElement, name), 1) << name;
    }
    // The main window changes each time it is announced. On a loaded machine the window
    // manager may pass the focus back and forth between the two windows on its own, so how
    // often each became main is its business; that no announcement repeats the last is ours.
    std::vector<AXElementRef> mains;
    for (const Seen& s : seen) {
        if (s.notification == "AXMainWindowChanged") mains.push_back(s.element);
    }
    EXPECT_EQ(std::adjacent_find(mains.begin(), mains.end()), mains.end());
    EXPECT_GE(count(firstElement, "AXMainWindowChanged"), 1);
    EXPECT_EQ(count(firstElement, "AXWindowCreated"), 0);
    loop->removeSource(o.runLoopSource());
}

// A counter in a window's title (a build's, a download's) changes its title a hundred times a
// second, whether anybody looks or not: its changes are not read. The first is announced, and
// the next only once the title has been read since.
TEST_F(X11AccessibilityTest, ATitleChangingIsAnnouncedOnceUntilReadAndNeverReadMeanwhile) {
    const xcb_window_t counter = client->openWindow("Building 0%");
    const AXElementRef element = managed(counter);
    std::vector<std::string> seen;
    auto observer =
        ax->createObserver(client->pid(), [&](AXObserver&, const AXElementRef& from,
                                              const std::string& name, const AXObserver::Refcon&) {
            if (from == element) seen.push_back(name);
        });
    ASSERT_EQ(observer.error, AXError::success);
    loop->addSource((*observer.value)->runLoopSource());
    ASSERT_EQ((*observer.value)->addNotification(element, "AXTitleChanged", {}), AXError::success);
    // The backend follows the window once it has handled its listing; its changes reach this
    // connection from the moment the server has taken that.
    ASSERT_TRUE(pumpUntil([&] { return connection->propertyCache()->follows(counter); }));
    ASSERT_TRUE(connection->roundTrip());

    // Changes, then a property the client sets after them: once its event is handled, so are
    // theirs. A title read since the last change is one the connection remembers.
    const xcb_atom_t mark = connection->atom("_QUILLARY_TEST_MARK");
    std::uint32_t marks = 0;
    const platform::X11Subscription marked =
        connection->subscribe([&](const xcb_generic_event_t& event) {
            const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (platform::eventType(event) == XCB_PROPERTY_NOTIFY && change.atom == mark) ++marks;
        });
    const auto change = [&](int first, int last) {
        for (int percent = first; percent <= last; ++percent) {
            client->rename(counter, "Building " + std::to_string(percent) + "%");
        }
        client->setWords(counter, "_QUILLARY_TEST_MARK", "CARDINAL", {std::to_string(last)});
        const std::uint32_t expected = marks + 1;
        EXPECT_TRUE(pumpUntil([&] { return marks == expected; }));
    };
    const auto titleRead = [&] {
        const platform::X11PropertyCache& cache = *connection->propertyCache();
        return cache.remembered(counter, connection->ewmh()->_NET_WM_NAME, 1) != nullptr ||
               cache.remembered(counter, XCB_ATOM_WM_NAME, 1) != nullptr;
    };

    change(1, 20);
    EXPECT_EQ(seen, std::vector<std::string>{"AXTitleChanged"});
    EXPECT_FALSE(titleRead());
    EXPECT_EQ(attribute(element, "AXTitle"), AXObject{"Building 20%"});
    change(21, 40);
    EXPECT_EQ(seen, (std::vector<std::string>(2, "AXTitleChanged")));
    EXPECT_FALSE(titleRead());
    EXPECT_EQ(attribute(element, "AXTitle"), AXObject{"Building 40%"});
    loop->removeSource((*observer.value)->runLoopSource());
}

// A window listed before it was the application's becomes one of its windows: its process
// joins the application (a second terminal of a program started from the same desktop entry),
// or it names the application's process late. It is created for the application then, and can
// be followed from there like the application's own.
TEST_F(X11AccessibilityTest, AWindowThatBecomesTheApplicationsIsCreatedForIt) {
    managed(client->openWindow("Own"));
    std::vector<std::pair<AXElementRef, std::string>> seen;
    auto observer =
        ax->createObserver(client->pid(), [&](AXObserver&, const AXElementRef& element,
                                              const std::string& name, const AXObserver::Refcon&) {
            seen.push_back({element, name});
        });
    ASSERT_EQ(observer.error, AXError::success);
    loop->addSource((*observer.value)->runLoopSource());
    AXObserver& o = **observer.value;
    ASSERT_EQ(o.addNotification(app, "AXWindowCreated", {}), AXError::success);

    X11TestClient other{*display_};
    const xcb_window_t joining = other.openWindow("Joining");
    const AXElementRef element = managed(joining, ax->applicationElement(other.pid()));
    const auto created = [&] {
        return std::count(seen.begin(), seen.end(),
                          std::pair{element, std::string("AXWindowCreated")});
    };
    // Another application's window until then.
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(created(), 0);
    EXPECT_EQ(o.addNotification(element, "AXTitleChanged", {}), AXError::illegalArgument);

    connection->applicationProcesses().join(other.pid(), client->pid());
    EXPECT_TRUE(pumpUntil([&] { return created() == 1; })) << created() << " creations";
    ASSERT_EQ(o.addNotification(element, "AXTitleChanged", {}), AXError::success);
    other.rename(joining, "Joining, renamed");
    EXPECT_TRUE(pumpUntil([&] {
        return std::count(seen.begin(), seen.end(),
                          std::pair{element, std::string("AXTitleChanged")}) == 1;
    }));
    // Joining again changes nothing.
    connection->applicationProcesses().join(other.pid(), client->pid());
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(created(), 1);

    // A window that names the application's process as its own only after it was listed (its
    // _NET_WM_PID set late; the server knew its client's process before) is created for the
    // application then.
    X11TestClient third{*display_};
    const xcb_window_t named = third.openWindow("Named late", {.withPid = false});
    const AXElementRef lateElement = managed(named, ax->applicationElement(third.pid()));
    third.setWords(named, "_NET_WM_PID", "CARDINAL", {std::to_string(client->pid())});
    EXPECT_TRUE(pumpUntil([&] {
        return std::count(seen.begin(), seen.end(),
                          std::pair{lateElement, std::string("AXWindowCreated")}) == 1;
    }));
    loop->removeSource(o.runLoopSource());
}

// EWMH names the kinds of window; the first a window lists that EWMH names counts. The session's
// own surfaces are no window of the application that shows them.
TEST_F(X11AccessibilityTest, AnApplicationListsItsWindowsButNotTheSessionsSurfaces) {
    struct Case {
        std::vector<std::string> types;
        // The subrole of a window listed; none for one not listed.
        const char* subrole;
    };
    const std::vector<Case> cases{
        {{"_NET_WM_WINDOW_TYPE_NORMAL"}, "AXStandardWindow"},
        {{"_NET_WM_WINDOW_TYPE_DIALOG"}, "AXDialog"},
        {{"_NET_WM_WINDOW_TYPE_UTILITY"}, "AXFloatingWindow"},
        {{"_NET_WM_WINDOW_TYPE_TOOLBAR"}, "AXFloatingWindow"},
        // A menu the user tore off and keeps open.
        {{"_NET_WM_WINDOW_TYPE_MENU"}, "AXFloatingWindow"},
        {{"_NET_WM_WINDOW_TYPE_SPLASH"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_DESKTOP"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_DOCK"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_NOTIFICATION"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_POPUP_MENU"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_TOOLTIP"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_COMBO"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_DND"}, nullptr},
        {{"_EXAMPLE_WINDOW_TYPE_PANEL", "_NET_WM_WINDOW_TYPE_DOCK"}, nullptr},
        {{"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL"}, nullptr},
        {{"_EXAMPLE_WINDOW_TYPE_PALETTE", "_NET_WM_WINDOW_TYPE_UTILITY"}, "AXFloatingWindow"},
        {{"_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DOCK"}, "AXDialog"},
    };
    std::vector<xcb_window_t> opened;
    std::map<std::string, std::string> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "Window " + std::to_string(i);
        // Typed before it maps, as programs do.
        const xcb_window_t window = client->openWindow(name, {.mapped = false});
        client->setWords(window, "_NET_WM_WINDOW_TYPE", "ATOM", cases[i].types);
        client->map(window);
        opened.push_back(window);
        if (cases[i].subrole) expected[name] = cases[i].subrole;
    }
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<xcb_window_t> clients = windows->clientList();
        return std::all_of(opened.begin(), opened.end(), [&](xcb_window_t window) {
            return std::find(clients.begin(), clients.end(), window) != clients.end();
        });
    })) << "the window manager did not manage every window";

    std::map<std::string, std::string> listed;
    for (const AXElementRef& window : windowsOf(app)) {
        listed[*attribute(window, "AXTitle")->getIf<std::string>()] =
            *attribute(window, "AXSubrole")->getIf<std::string>();
    }
    EXPECT_EQ(listed, expected);
}

// A file manager that draws the desktop shows it in a window of its own: the window of a folder
// is its window, the desktop is not.
TEST_F(X11AccessibilityTest, AFileManagerDrawingTheDesktopListsItsFoldersWindowsAlone) {
    FileManager files{*display_, {.drawsDesktop = true}};
    files.openFolder("Folder");
    const AXElementRef fileManager = ax->applicationElement(files.pid());
    // Its desktop and its folder's window, both managed, the folder's named after it.
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<xcb_window_t> clients = windows->clientList();
        const auto own = [&](xcb_window_t window) { return windows->pid(window) == files.pid(); };
        const std::vector<std::string> titles = titlesOf(fileManager);
        return std::count_if(clients.begin(), clients.end(), own) == 2 &&
               std::find(titles.begin(), titles.end(), "Folder") != titles.end();
    })) << "the file manager did not show its desktop and its folder";
    EXPECT_EQ(titlesOf(fileManager), std::vector<std::string>{"Folder"});
}

// A program of another machine shown here (through ssh's forwarding, say) names in _NET_WM_PID
// its process there, which here may be any process's: its window belongs to the client that
// shows it, as the X server knows it. The number counts where WM_CLIENT_MACHINE names this
// machine.
TEST_F(X11AccessibilityTest, AWindowOfAnotherMachineIsNotTheWindowOfTheProcessItNames) {
    X11TestClient relay{*display_};
    const AXElementRef relayApp = ax->applicationElement(relay.pid());
    const xcb_window_t window = relay.openWindow("Remote", {.withPid = false, .mapped = false});
    relay.setText(window, "WM_CLIENT_MACHINE", "STRING", "elsewhere.invalid");
    relay.setWords(window, "_NET_WM_PID", "CARDINAL", {std::to_string(client->pid())});
    relay.map(window);
    EXPECT_EQ(ax->pid(managed(window, relayApp)).value, relay.pid());
    EXPECT_EQ(titlesOf(app), std::vector<std::string>{});

    // Named here, the number is a process of this machine.
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    relay.setText(window, "WM_CLIENT_MACHINE", "STRING", names.nodename);
    EXPECT_TRUE(pumpUntil([&] { return titlesOf(app) == std::vector<std::string>{"Remote"}; }));
    EXPECT_EQ(titlesOf(relayApp), std::vector<std::string>{});

    // Host names ignore case, and a short name is the first label of the fully qualified one.
    const std::string here = names.nodename;
    const std::string shortName = here.substr(0, here.find('.'));
    std::string upper = here;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string name;
        bool here;
    } cases[] = {
        {"elsewhere.invalid", false},
        {shortName + "x", false},
        // (Where this machine's own name is fully qualified, it names its domain itself.)
        {shortName + ".example.org", here == shortName},
        {"x" + shortName + ".example.org", false},
        {upper, true},
        {shortName, true},
    };
    for (const auto& c : cases) {
        relay.setText(window, "WM_CLIENT_MACHINE", "STRING", c.name);
        const std::vector<std::string> listed{"Remote"};
        EXPECT_TRUE(pumpUntil([&] {
            return titlesOf(c.here ? app : relayApp) == listed &&
                   titlesOf(c.here ? relayApp : app).empty();
        })) << c.name;
    }
}

// The backend on other window managers, each test on a display of its own with the manager the
// test names.
class X11AccessibilityOnManagerTest
    : public X11AccessibilityTest,
      public ::testing::WithParamInterface<PrivateDisplay::WindowManager> {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        if (!PrivateDisplay::isInstalled(GetParam())) GTEST_SKIP() << "not installed";
        // The display of the test before goes now, after that test's clients.
        display_ = std::make_unique<PrivateDisplay>(PrivateDisplay::Options{.manager = GetParam()});
        X11AccessibilityTest::SetUp();
    }
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t atom) {
        const auto value = windows->property(window, atom, XCB_ATOM_CARDINAL, 1);
        if (!value || value->values32().empty()) return std::nullopt;
        return value->values32().front();
    }
    void showDesktop(std::uint32_t desktop) {
        xcb_ewmh_request_change_current_desktop(connection->ewmh(), connection->screenNumber(),
                                                desktop, XCB_CURRENT_TIME);
        connection->flush();
        ASSERT_TRUE(pumpUntil([&] {
            return cardinal(connection->root(), connection->ewmh()->_NET_CURRENT_DESKTOP) ==
                   desktop;
        }));
    }
};

// Some window managers mark every window of a desktop not shown iconic: such a window is not
// minimised, is not announced as minimised when its desktop goes, and is not what the screen
// shows where it would lie.
TEST_P(X11AccessibilityOnManagerTest, AWindowOnADesktopNotShownIsNoMinimisedOne) {
    xcb_ewmh_connection_t* e = connection->ewmh();
    if (!windows->supports(e->_NET_WM_DESKTOP)) GTEST_SKIP() << "no desktops";
    const xcb_window_t away = client->openWindow("Away");
    const AXElementRef awayElement = managed(away);
    xcb_ewmh_request_change_wm_desktop(e, connection->screenNumber(), away, 1,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    connection->flush();
    ASSERT_TRUE(pumpUntil([&] { return cardinal(away, e->_NET_WM_DESKTOP) == 1u; }));
    const xcb_window_t home = client->openWindow("Home");
    const AXElementRef homeElement = managed(home);
    ASSERT_TRUE(becomesActive(home));
    EXPECT_EQ(attribute(awayElement, "AXMinimized"), AXObject{false});

    std::vector<std::pair<AXElementRef, std::string>> seen;
    auto observer = ax->createObserver(
        client->pid(), [&](AXObserver&, const AXElementRef& element, const std::string& name,
                           const AXObserver::Refcon&) { seen.emplace_back(element, name); });
    ASSERT_EQ(observer.error, AXError::success);
    loop->addSource((*observer.value)->runLoopSource());
    ASSERT_EQ((*observer.value)->addNotification(app, "AXWindowMiniaturized", {}),
              AXError::success);

    // Each desktop shown in turn leaves the other's window off the screen.
    showDesktop(1);
    EXPECT_EQ(attribute(homeElement, "AXMinimized"), AXObject{false});
    showDesktop(0);
    EXPECT_EQ(attribute(awayElement, "AXMinimized"), AXObject{false});
    // Where both lie, the screen shows the window of the desktop shown.
    const X11Rect frame = windows->frame(home);
    auto atPoint = ax->copyElementAtPosition(
        ax->systemWideElement(), static_cast<float>(frame.x + frame.width / 2),
        static_cast<float>(frame.y + frame.height / 2));
    EXPECT_EQ(atPoint.value, homeElement);

    // Minimising one is the one minimisation announced.
    EXPECT_EQ(ax->performAction(button(awayElement, "AXMinimizeButton"), "AXPress"),
              AXError::success);
    EXPECT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::pair<AXElementRef, std::string>>{
                        {awayElement, "AXWindowMiniaturized"}}));
    EXPECT_EQ(attribute(awayElement, "AXMinimized"), AXObject{true});
    EXPECT_EQ(cardinal(connection->root(), e->_NET_CURRENT_DESKTOP), 0u);
    loop->removeSource((*observer.value)->runLoopSource());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11AccessibilityOnManagerTest,
                         ::testing::Values(PrivateDisplay::WindowManager::openbox,
                                           PrivateDisplay::WindowManager::bspwm),
                         [](const auto& info) {
                             return std::string(PrivateDisplay::nameOf(info.param));
                         });

}  // namespace
