#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixture.h"

namespace handwell {
namespace {

using platform::AXObject;
using platform::FakeAXOperation;
using platform::RunLoop;

struct Seen {
    std::shared_ptr<UIElement> element;
    std::string notification;
};

class ObserverTest : public testing::DesktopTest {
protected:
    void SetUp() override {
        fake.launch(10, "com.example.app");
        application = Application::make(desktop, 10);
        documentRef = fake.accessibility->addWindow(10, "Doc");
        document = wrap(documentRef);
    }
    void TearDown() override {
        // Deliveries left behind by a test must not reach the next one on this thread.
        observer.reset();
        RunLoop::current()->runUntilIdle();
    }
    std::shared_ptr<Observer> observe() {
        return application->createObserver([this](Observer&,
                                                  const std::shared_ptr<UIElement>& element,
                                                  const UIElement::AXNotification& notification) {
            seen.push_back({element, notification.rawValue});
        });
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Seen& each : seen) result.push_back(each.notification);
        return result;
    }
    static std::size_t pump() { return RunLoop::current()->runUntilIdle(); }

    std::shared_ptr<Application> application;
    platform::AXElementRef documentRef{nullptr, 0};
    std::shared_ptr<UIElement> document;
    std::shared_ptr<Observer> observer;
    std::vector<Seen> seen;
};

TEST_F(ObserverTest, DeliversThroughTheCreatingThreadsRunLoop) {
    observer = observe();
    ASSERT_TRUE(observer);
    EXPECT_TRUE(RunLoop::current()->containsSource(observer->axObserver()->runLoopSource()));
    observer->addNotification(UIElement::AXNotification::windowCreated, *application);
    observer->addNotification(UIElement::AXNotification::moved, *document);

    fake.accessibility->post(documentRef, "AXWindowCreated");
    fake.accessibility->post(documentRef, "AXMoved");
    EXPECT_TRUE(seen.empty());
    pump();
    ASSERT_EQ(names(), (std::vector<std::string>{"AXWindowCreated", "AXMoved"}));
    // A new object per delivery, equal to every other for the same window.
    EXPECT_NE(seen[0].element, seen[1].element);
    EXPECT_EQ(*seen[0].element, *document);
    EXPECT_EQ(*seen[1].element, *document);
    EXPECT_EQ(seen[0].element->description(), R"(<AXWindow "Doc" (pid=10)>)");
}

TEST_F(ObserverTest, RegistrationRules) {
    observer = observe();
    observer->addNotification(UIElement::AXNotification::windowCreated, *application);
    observer->addNotification(UIElement::AXNotification::windowCreated, *application);  // again
    observer->removeNotification(UIElement::AXNotification::titleChanged,
                                 *document);  // never added
    fake.accessibility->post(documentRef, "AXWindowCreated");
    pump();
    EXPECT_EQ(seen.size(), 1u);

    observer->removeNotification(UIElement::AXNotification::windowCreated, *application);
    fake.accessibility->post(documentRef, "AXWindowCreated");
    pump();
    EXPECT_EQ(seen.size(), 1u);

    fake.accessibility->setSupportedNotifications(documentRef, {"AXMoved"});
    auto gone = fake.accessibility->addWindow(10, "Gone");
    fake.accessibility->destroyElement(gone);
    const std::pair<std::function<void()>, AXError> failures[] = {
        {[&] { observer->addNotification(UIElement::AXNotification::titleChanged, *document); },
         AXError::notificationUnsupported},
        {[&] { observer->addNotification(UIElement::AXNotification::moved, *wrap(gone)); },
         AXError::invalidUIElement},
    };
    for (const auto& [call, expected] : failures) {
        try {
            call();
            ADD_FAILURE() << expected.description();
        } catch (const AXError& error) {
            EXPECT_EQ(error, expected);
        }
    }
}

TEST_F(ObserverTest, ConstructionFailsWithThePlatformsCode) {
    auto ignore = [](Observer&, const std::shared_ptr<UIElement>&,
                     const UIElement::AXNotification&) {};
    const std::pair<pid_t, AXError> rejected[] = {{-5, AXError::illegalArgument},
                                                  {99, AXError::invalidUIElement}};
    for (const auto& [pid, expected] : rejected) {
        try {
            Observer::make(fake.accessibility, fake.workspace, pid, ignore);
            ADD_FAILURE() << pid;
        } catch (const AXError& error) {
            EXPECT_EQ(error, expected);
        }
    }
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::addNotification), 0u);
}

TEST_F(ObserverTest, StoppedObserversHoldTheirDeliveriesUntilStartedAgain) {
    observer = observe();
    observer->addNotification(UIElement::AXNotification::titleChanged, *document);
    observer->stop();
    fake.accessibility->post(documentRef, "AXTitleChanged");
    EXPECT_EQ(pump(), 0u);
    EXPECT_TRUE(seen.empty());
    observer->start();
    pump();
    EXPECT_EQ(names(), std::vector<std::string>{"AXTitleChanged"});
}

TEST_F(ObserverTest, DroppedObserversDeliverNothing) {
    observer = observe();
    observer->addNotification(UIElement::AXNotification::titleChanged, *document);
    auto source = observer->axObserver()->runLoopSource();
    fake.accessibility->post(documentRef, "AXTitleChanged");
    observer.reset();
    EXPECT_FALSE(RunLoop::current()->containsSource(source));
    pump();
    EXPECT_EQ(fake.accessibility->post(documentRef, "AXTitleChanged"), 0u);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ObserverTest, ACallbackMayDropItsOwnObserver) {
    observer = application->createObserver(
        [this](Observer&, const std::shared_ptr<UIElement>&, const UIElement::AXNotification& n) {
            seen.push_back({nullptr, n.rawValue});
            observer.reset();  // the last reference outside the delivery
        });
    observer->addNotification(UIElement::AXNotification::moved, *document);
    fake.accessibility->post(documentRef, "AXMoved");
    fake.accessibility->post(documentRef, "AXMoved");
    pump();
    EXPECT_EQ(names(), std::vector<std::string>{"AXMoved"});
    EXPECT_EQ(observer, nullptr);
}

TEST_F(ObserverTest, ACallbackMayRegisterForTheElementItWasToldAbout) {
    observer = application->createObserver([this](Observer& self,
                                                  const std::shared_ptr<UIElement>& element,
                                                  const UIElement::AXNotification& notification) {
        seen.push_back({element, notification.rawValue});
        if (notification == UIElement::AXNotification::windowCreated) {
            self.addNotification(UIElement::AXNotification::uiElementDestroyed, *element);
            self.addNotification(UIElement::AXNotification::titleChanged, *element);
        }
    });
    observer->addNotification(UIElement::AXNotification::windowCreated, *application);
    auto created = fake.accessibility->addWindow(10, "New");
    fake.accessibility->post(created, "AXWindowCreated");
    pump();
    EXPECT_EQ(fake.accessibility->post(created, "AXTitleChanged"), 1u);
    EXPECT_EQ(fake.accessibility->post(created, "AXUIElementDestroyed"), 1u);
    pump();
    EXPECT_EQ(names(), (std::vector<std::string>{"AXWindowCreated", "AXTitleChanged",
                                                 "AXUIElementDestroyed"}));
    EXPECT_EQ(seen[1].element->element(), created);
}

TEST_F(ObserverTest, TheInformationFormPassesTheDictionary) {
    std::vector<std::optional<AXObject::Dictionary>> infos;
    observer = application->createObserverWithInfo(
        [&](Observer&, const std::shared_ptr<UIElement>&, const UIElement::AXNotification&,
            const std::optional<AXObject::Dictionary>& info) { infos.push_back(info); });
    ASSERT_TRUE(observer);
    observer->addNotification(UIElement::AXNotification::moved, *document);
    AXObject::Dictionary info{{"AXUIElementTitleKey", AXObject{"Doc"}}};
    fake.accessibility->post(documentRef, "AXMoved", info);
    fake.accessibility->post(documentRef, "AXMoved");
    pump();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0], info);
    EXPECT_EQ(infos[1], std::nullopt);
}

TEST_F(ObserverTest, TheSourceLeavesTheLoopItWasAddedToWhereverTheObserverEnds) {
    std::shared_ptr<RunLoop> otherLoop;
    std::thread([&] {
        observer = observe();
        otherLoop = RunLoop::current();
    }).join();
    auto source = observer->axObserver()->runLoopSource();
    EXPECT_TRUE(otherLoop->containsSource(source));
    EXPECT_FALSE(RunLoop::current()->containsSource(source));
    observer.reset();
    EXPECT_FALSE(otherLoop->containsSource(source));
}

TEST_F(ObserverTest, TheApplicationIsMadeOnce) {
    observer = observe();
    auto first = observer->application();
    EXPECT_EQ(first, observer->application());
    EXPECT_EQ(*first, *application);
}

TEST_F(ObserverTest, ADeliveryWithoutItsObserverStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    observer = observe();
    observer->axObserver()->addNotification(documentRef, "AXMoved", {});
    EXPECT_DEATH(
        {
            fake.accessibility->post(documentRef, "AXMoved");
            pump();
        },
        "userData should be an Handwell.Observer");
    observer->axObserver()->removeNotification(documentRef, "AXMoved");
}

}  // namespace
}  // namespace handwell
