// The contract every desktop behind the accessibility interface keeps, over what the program
// asks of it: an application's windows, their titles and states, raising, minimising, full
// screen, closing, and the notifications about them. The fake and the X11 backend run the
// same tests, so that the fake cannot drift from the real desktop.
//
// A driver plays the desktop's applications for the tests; it provides
//   static void SetUpTestSuite(), TearDownTestSuite()  what the whole suite shares
//   std::shared_ptr<Accessibility> accessibility()
//   pid_t application(int n)          two running applications (n = 0, 1), without windows
//                                     at first
//   AXElementRef openWindow(int n, const std::string& title, bool closable = true)
//                                     opens a window of application n as the application
//                                     would, and returns its element once the desktop lists
//                                     it and has settled on it; the application takes requests
//                                     to close it unless not `closable`
//   void rename(const AXElementRef& window, const std::string& title)
//   void destroy(const AXElementRef& window)   as the application would
//   void setClosable(const AXElementRef& window, bool closable)
//                                     the application comes to take requests to close the
//                                     window, or stops taking them
//   bool eventually(const std::function<bool()>& condition)
//                                     lets the desktop deliver what it has to say (events,
//                                     notifications on the current run loop) until the
//                                     condition holds; false when it never does
//   std::vector<AXElementRef> activations()
//                                     the windows the desktop was asked to activate (as a
//                                     window manager is) since the last clearActivations(),
//                                     in order, once what it was asked has been done
//   void clearActivations()
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/accessibility/Accessibility.h"
#include "platform/tasks/RunLoop.h"

namespace platform::contract {

template <class Driver>
class AccessibilityContract : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Driver::SetUpTestSuite(); }
    static void TearDownTestSuite() { Driver::TearDownTestSuite(); }

    AXElementRef app(int n) { return ax->applicationElement(driver.application(n)); }

    std::optional<AXObject> attribute(const AXElementRef& element, const std::string& name) {
        return ax->copyAttributeValue(element, name).value;
    }
    AXError attributeError(const AXElementRef& element, const std::string& name) {
        return ax->copyAttributeValue(element, name).error;
    }
    std::vector<AXElementRef> windowsOf(const AXElementRef& application) {
        std::vector<AXElementRef> result;
        auto answer = ax->copyAttributeValue(application, "AXWindows");
        if (!answer.value || !answer.value->template is<AXObject::Array>()) return result;
        for (const AXObject& item : *answer.value->template getIf<AXObject::Array>()) {
            if (const auto* ref = item.template getIf<AXElementRef>()) result.push_back(*ref);
        }
        return result;
    }
    std::set<std::string> titlesOf(const AXElementRef& application) {
        std::set<std::string> titles;
        for (const AXElementRef& window : windowsOf(application)) {
            auto title = attribute(window, "AXTitle");
            if (title && title->template is<std::string>()) {
                titles.insert(*title->template getIf<std::string>());
            }
        }
        return titles;
    }
    bool isFirstOf(const AXElementRef& window, const AXElementRef& application) {
        std::vector<AXElementRef> windows = windowsOf(application);
        return !windows.empty() && windows.front() == window;
    }
    bool holds(const AXElementRef& element, const std::string& name, const AXObject& value) {
        return attribute(element, name) == value;
    }
    AXElementRef button(const AXElementRef& window, const std::string& name) {
        auto value = attribute(window, name);
        EXPECT_TRUE(value && value->template is<AXElementRef>()) << name;
        return value && value->template is<AXElementRef>() ? *value->template getIf<AXElementRef>()
                                                           : window;
    }

    Driver driver;
    std::shared_ptr<Accessibility> ax = driver.accessibility();
    std::shared_ptr<RunLoop> loop = RunLoop::current();
};

TYPED_TEST_SUITE_P(AccessibilityContract);

TYPED_TEST_P(AccessibilityContract, ListsAnApplicationsWindowsWithTitlesAndStates) {
    const AXElementRef app = this->app(0);
    EXPECT_EQ(this->attribute(app, "AXRole"), AXObject{"AXApplication"});
    EXPECT_EQ(this->attribute(app, "AXWindows"), AXObject{AXObject::Array{}});
    this->driver.openWindow(0, "Alpha");
    this->driver.openWindow(0, "Beta");
    this->driver.openWindow(1, "Elsewhere");

    EXPECT_EQ(this->titlesOf(app), (std::set<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(this->titlesOf(this->app(1)), (std::set<std::string>{"Elsewhere"}));
    for (const AXElementRef& window : this->windowsOf(app)) {
        EXPECT_EQ(this->attribute(window, "AXRole"), AXObject{"AXWindow"});
        EXPECT_EQ(this->attribute(window, "AXSubrole"), AXObject{"AXStandardWindow"});
        EXPECT_EQ(this->attribute(window, "AXParent"), AXObject{app});
        EXPECT_EQ(this->ax->pid(window).value, this->driver.application(0));
        EXPECT_EQ(this->attribute(window, "AXMinimized"), AXObject{false});
        EXPECT_EQ(this->attribute(window, "AXFullScreen"), AXObject{false});
        auto main = this->attribute(window, "AXMain");
        EXPECT_TRUE(main && main->template is<bool>());
        for (const char* flag : {"AXMinimized", "AXFullScreen"}) {
            EXPECT_EQ(this->ax->isAttributeSettable(window, flag).value, true) << flag;
        }
        EXPECT_EQ(this->ax->isAttributeSettable(window, "AXTitle").value, false);
        auto actions = this->ax->copyActionNames(window).value;
        ASSERT_TRUE(actions && actions->template is<AXObject::Array>());
        const auto& names = *actions->template getIf<AXObject::Array>();
        EXPECT_NE(std::find(names.begin(), names.end(), AXObject{"AXRaise"}), names.end());
    }

    // What is not there, and what may not be done.
    const AXElementRef window = this->windowsOf(app).at(0);
    auto title = this->attribute(window, "AXTitle");
    EXPECT_EQ(this->ax->copyMultipleAttributeValues(window, {"AXTitle", "AXBogus"}).value,
              AXObject(AXObject::Array{*title, AXError{AXError::attributeUnsupported}}));
    EXPECT_EQ(this->attributeError(window, "AXBogus"), AXError::attributeUnsupported);
    EXPECT_EQ(this->ax->setAttributeValue(window, "AXMinimized", AXObject{"yes"}),
              AXError::illegalArgument);
    EXPECT_EQ(this->ax->setAttributeValue(window, "AXTitle", AXObject{"Renamed"}),
              AXError::attributeUnsupported);
    EXPECT_EQ(this->ax->performAction(window, "AXBogus"), AXError::actionUnsupported);
    EXPECT_EQ(this->attribute(window, "AXTitle"), title);
}

TYPED_TEST_P(AccessibilityContract, RaiseMakesTheWindowMainAndItsApplicationFrontmost) {
    const AXElementRef app = this->app(0), other = this->app(1);
    const AXElementRef one = this->driver.openWindow(0, "One");
    const AXElementRef two = this->driver.openWindow(0, "Two");
    this->driver.openWindow(1, "Elsewhere");

    // An application lists its windows front to back: the one raised last comes first.
    for (const AXElementRef& raised : {one, two}) {
        const AXElementRef& behind = raised == one ? two : one;
        EXPECT_EQ(this->ax->performAction(raised, "AXRaise"), AXError::success);
        EXPECT_TRUE(this->driver.eventually([&] { return this->isFirstOf(raised, app); }));
        EXPECT_TRUE(this->driver.eventually([&] {
            return this->holds(raised, "AXMain", AXObject{true}) &&
                   this->holds(behind, "AXMain", AXObject{false});
        }));
        EXPECT_EQ(this->attribute(app, "AXFrontmost"), AXObject{true});
        EXPECT_EQ(this->attribute(other, "AXFrontmost"), AXObject{false});
    }

    // Bringing the other application forward sends this one back; it keeps its main window.
    EXPECT_EQ(this->ax->setAttributeValue(other, "AXFrontmost", AXObject{true}), AXError::success);
    EXPECT_TRUE(this->driver.eventually([&] {
        return this->holds(other, "AXFrontmost", AXObject{true}) &&
               this->holds(app, "AXFrontmost", AXObject{false});
    }));
    EXPECT_EQ(this->attribute(two, "AXMain"), AXObject{true});
    EXPECT_EQ(this->attribute(one, "AXMain"), AXObject{false});
    // Nothing sends an application to the back.
    EXPECT_EQ(this->ax->setAttributeValue(other, "AXFrontmost", AXObject{false}), AXError::success);
    EXPECT_EQ(this->attribute(other, "AXFrontmost"), AXObject{true});
}

TYPED_TEST_P(AccessibilityContract, AnApplicationComingForwardAndOneOfItsWindowsRaisedIsOneActivation) {
    const AXElementRef app = this->app(0), other = this->app(1);
    const AXElementRef one = this->driver.openWindow(0, "One");
    const AXElementRef two = this->driver.openWindow(0, "Two");
    const AXElementRef elsewhere = this->driver.openWindow(1, "Elsewhere");
    for (const AXElementRef& raised : {two, elsewhere}) {
        EXPECT_EQ(this->ax->performAction(raised, "AXRaise"), AXError::success);
    }
    ASSERT_TRUE(this->driver.eventually([&] {
        return this->holds(other, "AXFrontmost", AXObject{true}) &&
               this->holds(two, "AXMain", AXObject{true});
    }));
    this->driver.clearActivations();

    // Forward, then a window that is not its main one raised: that window alone is activated.
    EXPECT_EQ(this->ax->setAttributeValue(app, "AXFrontmost", AXObject{true}), AXError::success);
    EXPECT_EQ(this->ax->performAction(one, "AXRaise"), AXError::success);
    EXPECT_TRUE(this->driver.eventually([&] {
        return this->holds(app, "AXFrontmost", AXObject{true}) &&
               this->holds(one, "AXMain", AXObject{true});
    }));
    EXPECT_EQ(this->driver.activations(), std::vector<AXElementRef>{one});

    // Forward alone, with nothing asked after it: its main window is activated.
    this->driver.clearActivations();
    EXPECT_EQ(this->ax->setAttributeValue(other, "AXFrontmost", AXObject{true}), AXError::success);
    EXPECT_TRUE(this->driver.eventually(
        [&] { return this->driver.activations() == std::vector<AXElementRef>{elsewhere}; }));
    // The application comes forward as the desktop answers the request, which the call only
    // made.
    EXPECT_TRUE(this->driver.eventually(
        [&] { return this->holds(other, "AXFrontmost", AXObject{true}); }));

    // Forward, then a window of another application raised: both, in that order.
    this->driver.clearActivations();
    EXPECT_EQ(this->ax->setAttributeValue(app, "AXFrontmost", AXObject{true}), AXError::success);
    EXPECT_EQ(this->ax->performAction(elsewhere, "AXRaise"), AXError::success);
    EXPECT_TRUE(this->driver.eventually([&] {
        return this->holds(other, "AXFrontmost", AXObject{true}) &&
               this->holds(app, "AXFrontmost", AXObject{false});
    }));
    EXPECT_EQ(this->driver.activations(), (std::vector<AXElementRef>{one, elsewhere}));
}

TYPED_TEST_P(AccessibilityContract, AnApplicationWithoutWindowsCannotComeForward) {
    this->driver.openWindow(1, "Elsewhere");
    const AXElementRef app = this->app(0);
    EXPECT_EQ(this->ax->setAttributeValue(app, "AXFrontmost", AXObject{true}),
              AXError::cannotComplete);
    EXPECT_EQ(this->attribute(app, "AXFrontmost"), AXObject{false});
}

TYPED_TEST_P(AccessibilityContract, MinimiseFullScreenAndZoom) {
    const AXElementRef window = this->driver.openWindow(0, "Changeable");
    auto set = [&](const char* name, bool value) {
        return [this, &window, name, value] {
            return this->ax->setAttributeValue(window, name, AXObject{value});
        };
    };
    auto press = [&](const char* button) {
        return [this, &window, button] {
            return this->ax->performAction(this->button(window, button), "AXPress");
        };
    };
    struct Step {
        const char* what;
        std::function<AXError()> act;
        const char* attribute;
        bool value;  // what the attribute reads afterwards
    };
    const Step steps[] = {
        {"minimise", set("AXMinimized", true), "AXMinimized", true},
        {"restore", set("AXMinimized", false), "AXMinimized", false},
        {"minimise button", press("AXMinimizeButton"), "AXMinimized", true},
        // Raising brings the window back from its icon.
        {"raise", [&] { return this->ax->performAction(window, "AXRaise"); }, "AXMinimized", false},
        {"enter full screen", set("AXFullScreen", true), "AXFullScreen", true},
        {"leave full screen", set("AXFullScreen", false), "AXFullScreen", false},
        {"full-screen button", press("AXFullScreenButton"), "AXFullScreen", true},
        {"full-screen button again", press("AXFullScreenButton"), "AXFullScreen", false},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.act(), AXError::success) << step.what;
        EXPECT_TRUE(this->driver.eventually([&] {
            return this->holds(window, step.attribute, AXObject{step.value});
        })) << step.what;
    }

    // The window manager publishes what it allows again after leaving full screen, in a
    // change of its own that may come after the state's.
    for (const char* name :
         {"AXCloseButton", "AXMinimizeButton", "AXZoomButton", "AXFullScreenButton"}) {
        EXPECT_TRUE(this->driver.eventually([&] {
            const auto value = this->attribute(window, name);
            return value && value->template is<AXElementRef>();
        })) << name;
        const AXElementRef pressable = this->button(window, name);
        EXPECT_EQ(this->attribute(pressable, "AXRole"), AXObject{"AXButton"});
        EXPECT_EQ(this->attribute(pressable, "AXSubrole"), AXObject{name});
        EXPECT_EQ(this->attribute(pressable, "AXParent"), AXObject{window});
        EXPECT_EQ(this->ax->copyActionNames(pressable).value, AXObject{AXObject::Array{"AXPress"}});
    }
    EXPECT_EQ(this->ax->performAction(this->button(window, "AXZoomButton"), "AXPress"),
              AXError::success);
}

TYPED_TEST_P(AccessibilityContract, TheCloseButtonClosesTheWindow) {
    const AXElementRef app = this->app(0);
    this->driver.openWindow(0, "Keeper");
    const AXElementRef closing = this->driver.openWindow(0, "Closing");
    const AXElementRef close = this->button(closing, "AXCloseButton");
    EXPECT_EQ(this->attribute(close, "AXEnabled"), AXObject{true});

    EXPECT_EQ(this->ax->performAction(close, "AXPress"), AXError::success);
    EXPECT_TRUE(this->driver.eventually(
        [&] { return this->titlesOf(app) == std::set<std::string>{"Keeper"}; }));
    EXPECT_EQ(this->attributeError(closing, "AXTitle"), AXError::invalidUIElement);
    EXPECT_EQ(this->ax->performAction(closing, "AXRaise"), AXError::invalidUIElement);
    EXPECT_EQ(this->ax->setAttributeValue(closing, "AXMinimized", AXObject{true}),
              AXError::invalidUIElement);
    EXPECT_EQ(this->ax->performAction(close, "AXPress"), AXError::invalidUIElement);
}

// Closing a window whose application does not take requests to close it would take ending
// the application, with whatever it has not saved.
TYPED_TEST_P(AccessibilityContract, AWindowThatCannotBeAskedToCloseHasADisabledCloseButton) {
    const AXElementRef app = this->app(0);
    const AXElementRef kept = this->driver.openWindow(0, "Kept", false);
    const AXElementRef closable = this->driver.openWindow(0, "Closable");
    const AXElementRef close = this->button(kept, "AXCloseButton");
    EXPECT_EQ(this->attribute(close, "AXEnabled"), AXObject{false});
    EXPECT_EQ(this->attribute(this->button(closable, "AXCloseButton"), "AXEnabled"),
              AXObject{true});
    for (const char* name : {"AXMinimizeButton", "AXZoomButton", "AXFullScreenButton"}) {
        EXPECT_EQ(this->attribute(this->button(kept, name), "AXEnabled"), AXObject{true}) << name;
    }

    // Pressed all the same, it closes nothing.
    EXPECT_EQ(this->ax->performAction(close, "AXPress"), AXError::cannotComplete);
    EXPECT_EQ(this->titlesOf(app), (std::set<std::string>{"Kept", "Closable"}));
    EXPECT_EQ(this->attribute(kept, "AXTitle"), AXObject{"Kept"});
    EXPECT_EQ(this->ax->performAction(this->button(closable, "AXCloseButton"), "AXPress"),
              AXError::success);
    EXPECT_TRUE(this->driver.eventually(
        [&] { return this->titlesOf(app) == std::set<std::string>{"Kept"}; }));
    EXPECT_EQ(this->attribute(close, "AXEnabled"), AXObject{false});
}

TYPED_TEST_P(AccessibilityContract, NotificationsAboutAnApplicationsWindows) {
    const AXElementRef app = this->app(0);
    const AXElementRef first = this->driver.openWindow(0, "First");

    struct Seen {
        AXElementRef element;
        std::string notification;
    };
    std::vector<Seen> seen;
    auto created = this->ax->createObserver(
        this->driver.application(0), [&](AXObserver&, const AXElementRef& element,
                                         const std::string& name, const AXObserver::Refcon&) {
            seen.push_back({element, name});
        });
    ASSERT_EQ(created.error, AXError::success);
    AXObserver& observer = **created.value;
    this->loop->addSource(observer.runLoopSource());
    for (const char* name : {"AXWindowCreated", "AXMainWindowChanged", "AXWindowMiniaturized"}) {
        EXPECT_EQ(observer.addNotification(app, name, {}), AXError::success) << name;
    }
    for (const char* name : {"AXUIElementDestroyed", "AXTitleChanged"}) {
        EXPECT_EQ(observer.addNotification(first, name, {}), AXError::success) << name;
    }
    EXPECT_EQ(observer.addNotification(app, "AXWindowCreated", {}),
              AXError::notificationAlreadyRegistered);
    EXPECT_EQ(observer.removeNotification(first, "AXWindowCreated"),
              AXError::notificationNotRegistered);
    EXPECT_EQ(observer.addNotification(this->app(1), "AXWindowCreated", {}),
              AXError::illegalArgument);  // another process's element

    auto arrives = [&](const AXElementRef& element, const std::string& name) {
        return this->driver.eventually([&] {
            return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) {
                return s.element == element && s.notification == name;
            });
        });
    };
    const AXElementRef second = this->driver.openWindow(0, "Second");
    EXPECT_TRUE(arrives(second, "AXWindowCreated"));
    this->driver.rename(first, "First, renamed");
    EXPECT_TRUE(arrives(first, "AXTitleChanged"));
    EXPECT_EQ(this->attribute(first, "AXTitle"), AXObject{"First, renamed"});
    EXPECT_EQ(this->ax->performAction(first, "AXRaise"), AXError::success);
    EXPECT_TRUE(arrives(first, "AXMainWindowChanged"));
    EXPECT_EQ(this->ax->setAttributeValue(first, "AXMinimized", AXObject{true}), AXError::success);
    EXPECT_TRUE(arrives(first, "AXWindowMiniaturized"));
    this->driver.destroy(first);
    EXPECT_TRUE(arrives(first, "AXUIElementDestroyed"));
    EXPECT_TRUE(this->driver.eventually(
        [&] { return this->titlesOf(app) == std::set<std::string>{"Second"}; }));
    this->loop->removeSource(observer.runLoopSource());
}

// An application that comes to take requests to close its window, or stops taking them,
// changes the window's close button: enabled or not, told by "AXLayoutChanged" on the window.
TYPED_TEST_P(AccessibilityContract, TheCloseButtonFollowsWhetherTheApplicationTakesCloseRequests) {
    struct Seen {
        AXElementRef element;
        std::string notification;
    };
    std::vector<Seen> seen;
    auto created = this->ax->createObserver(
        this->driver.application(0), [&](AXObserver&, const AXElementRef& element,
                                         const std::string& name, const AXObserver::Refcon&) {
            seen.push_back({element, name});
        });
    ASSERT_EQ(created.error, AXError::success);
    AXObserver& observer = **created.value;
    this->loop->addSource(observer.runLoopSource());
    ASSERT_EQ(observer.addNotification(this->app(0), "AXWindowCreated", {}), AXError::success);
    const AXElementRef window = this->driver.openWindow(0, "Window");
    auto arrives = [&](const std::string& name) {
        return this->driver.eventually([&] {
            return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) {
                return s.element == window && s.notification == name;
            });
        });
    };
    // Told of the window: the desktop follows it from then on. (Listed, it may not be yet.)
    ASSERT_TRUE(arrives("AXWindowCreated"));
    ASSERT_EQ(observer.addNotification(window, "AXLayoutChanged", {}), AXError::success);
    const AXElementRef close = this->button(window, "AXCloseButton");
    for (bool closable : {false, true}) {
        SCOPED_TRACE(closable);
        seen.clear();
        this->driver.setClosable(window, closable);
        EXPECT_TRUE(arrives("AXLayoutChanged"));
        EXPECT_EQ(this->attribute(close, "AXEnabled"), AXObject{closable});
    }
    this->loop->removeSource(observer.runLoopSource());
}

TYPED_TEST_P(AccessibilityContract, ReadsTheAttributesOfManyElementsInOneCall) {
    const AXElementRef app = this->app(0);
    const AXElementRef first = this->driver.openWindow(0, "First");
    const AXElementRef gone = this->driver.openWindow(0, "Gone");
    const AXElementRef other = this->driver.openWindow(1, "Elsewhere");
    const AXElementRef close = this->button(first, "AXCloseButton");
    this->driver.destroy(gone);
    EXPECT_TRUE(this->driver.eventually([&] { return this->windowsOf(app).size() == 1; }));
    // Read at once, without waiting for the desktop to tell of it.
    this->driver.rename(other, "Elsewhere, renamed");

    const std::vector<std::string> names{"AXTitle", "AXMinimized", "AXBogus", "AXRole"};
    const std::vector<AXElementRef> elements{first, gone, other, app, close};
    const std::vector<AXResult<AXObject>> answers =
        this->ax->copyMultipleAttributeValuesOfElements(elements, names);
    ASSERT_EQ(answers.size(), elements.size());
    const AXObject unsupported{AXError{AXError::attributeUnsupported}};
    const AXObject expected[] = {
        AXObject::Array{"First", false, unsupported, "AXWindow"},
        AXObject{},  // gone: invalidUIElement, for that element alone
        AXObject::Array{"Elsewhere, renamed", false, unsupported, "AXWindow"},
        AXObject::Array{unsupported, unsupported, unsupported, "AXApplication"},
        AXObject::Array{unsupported, unsupported, unsupported, "AXButton"},
    };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i == 1) {
            EXPECT_EQ(answers[i].error, AXError::invalidUIElement);
            continue;
        }
        EXPECT_EQ(answers[i].error, AXError::success) << i;
        EXPECT_EQ(answers[i].value, expected[i]) << i;
        // Each answer is what the element's own read gives.
        EXPECT_EQ(answers[i].value, this->ax->copyMultipleAttributeValues(elements[i], names).value)
            << i;
    }
    EXPECT_TRUE(this->ax->copyMultipleAttributeValuesOfElements({}, names).empty());
}

REGISTER_TYPED_TEST_SUITE_P(AccessibilityContract, ListsAnApplicationsWindowsWithTitlesAndStates,
                            RaiseMakesTheWindowMainAndItsApplicationFrontmost,
                            AnApplicationComingForwardAndOneOfItsWindowsRaisedIsOneActivation,
                            AnApplicationWithoutWindowsCannotComeForward, MinimiseFullScreenAndZoom,
                            TheCloseButtonClosesTheWindow,
                            AWindowThatCannotBeAskedToCloseHasADisabledCloseButton,
                            NotificationsAboutAnApplicationsWindows,
                            TheCloseButtonFollowsWhetherTheApplicationTakesCloseRequests,
                            ReadsTheAttributesOfManyElementsInOneCall);

}  // namespace platform::contract
