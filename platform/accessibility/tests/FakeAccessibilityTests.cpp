#include "platform/accessibility/fake/FakeAccessibility.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

using platform::AXElementRef;
using platform::AXError;
using platform::AXObject;
using platform::FakeAccessibility;
using platform::FakeAXOperation;

TEST(FakeAccessibility, ElementReferencesCompareByBackendAndElement) {
    auto fake = FakeAccessibility::make();
    auto other = FakeAccessibility::make();
    AXElementRef app = fake->addApplication(10);
    EXPECT_EQ(app, fake->applicationElement(10));
    EXPECT_EQ(app.hash(), fake->applicationElement(10).hash());
    EXPECT_NE(app, other->addApplication(10));  // same number, other desktop
    std::unordered_set<AXElementRef> set{app, fake->applicationElement(10),
                                         fake->addWindow(10, "")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(FakeAccessibility, ElementsOutlivingTheirBackendAreInvalid) {
    auto fake = FakeAccessibility::make();
    AXElementRef window = (fake->addApplication(10), fake->addWindow(10, "Doc"));
    EXPECT_EQ(window.backend()->copyAttributeValue(window, "AXTitle").value, AXObject{"Doc"});
    fake.reset();
    EXPECT_EQ(window.backend()->copyAttributeValue(window, "AXTitle").error,
              AXError::invalidUIElement);
    EXPECT_EQ(window.backend()->pid(window).error, AXError::invalidUIElement);
}

TEST(FakeAccessibility, ArrayWindowsAreClippedAndCheckedArguments) {
    auto fake = FakeAccessibility::make();
    AXElementRef app = fake->addApplication(10);
    fake->setAttribute(app, "AXList", AXObject{AXObject::Array{1, 2, 3}});
    struct Case {
        std::int64_t index, maxCount;
        AXError error;
        std::optional<AXObject> value;
    };
    const Case cases[] = {
        {0, 2, AXError::success, AXObject{AXObject::Array{1, 2}}},
        {1, 10, AXError::success, AXObject{AXObject::Array{2, 3}}},
        {5, 1, AXError::success, AXObject{AXObject::Array{}}},
        {-1, 1, AXError::illegalArgument, std::nullopt},
        {0, -1, AXError::illegalArgument, std::nullopt},
    };
    for (const Case& c : cases) {
        auto answer = fake->copyAttributeValues(app, "AXList", c.index, c.maxCount);
        EXPECT_EQ(answer.error, c.error) << c.index << " " << c.maxCount;
        EXPECT_EQ(answer.value, c.value) << c.index << " " << c.maxCount;
    }
    EXPECT_EQ(fake->copyAttributeValues(app, "AXRole", 0, 0).error, AXError::illegalArgument);
}

TEST(FakeAccessibility, InjectionsMatchOperationElementAndNameLatestFirst) {
    auto fake = FakeAccessibility::make();
    AXElementRef app = fake->addApplication(10);
    AXElementRef window = fake->addWindow(10, "Doc");
    fake->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete);
    fake->injectError(FakeAXOperation::copyAttributeValue, AXError::failure, window, "AXTitle");
    EXPECT_EQ(fake->copyAttributeValue(window, "AXTitle").error, AXError::failure);
    EXPECT_EQ(fake->copyAttributeValue(window, "AXRole").error, AXError::cannotComplete);
    EXPECT_EQ(fake->copyAttributeValue(app, "AXTitle").error, AXError::cannotComplete);
    EXPECT_EQ(fake->pid(app).error, AXError::success);
    fake->clearInjections();
    EXPECT_EQ(fake->copyAttributeValue(window, "AXTitle").error, AXError::success);

    ASSERT_EQ(fake->callCount(FakeAXOperation::copyAttributeValue), 4u);
    auto calls = fake->calls();
    EXPECT_EQ(calls[0].element, window.id());
    EXPECT_EQ(calls[0].name, "AXTitle");
    fake->clearCalls();
    EXPECT_TRUE(fake->calls().empty());
}

TEST(FakeAccessibility, TerminatedProcessesAndDestroyedElementsAreInvalid) {
    auto fake = FakeAccessibility::make();
    AXElementRef app = fake->addApplication(10);
    AXElementRef first = fake->addWindow(10, "One");
    AXElementRef second = fake->addWindow(10, "Two");
    fake->destroyElement(first);
    EXPECT_EQ(fake->copyAttributeNames(first).error, AXError::invalidUIElement);
    EXPECT_EQ(fake->attributeValue(app, "AXWindows"), AXObject{AXObject::Array{second}});

    fake->terminate(10);
    EXPECT_FALSE(fake->isRunning(10));
    EXPECT_EQ(fake->copyAttributeValue(second, "AXTitle").error, AXError::invalidUIElement);
    EXPECT_EQ(fake->performAction(second, "AXRaise"), AXError::invalidUIElement);
    EXPECT_EQ(fake->applicationElement(99), fake->applicationElement(99));
    EXPECT_EQ(fake->pid(fake->applicationElement(99)).error, AXError::invalidUIElement);
}

TEST(FakeAccessibility, TrustChecksCountPromptsOnlyWhileUntrusted) {
    auto fake = FakeAccessibility::make();
    const AXObject::Dictionary prompt{{"AXTrustedCheckOptionPrompt", AXObject{true}}};
    const AXObject::Dictionary quiet{{"AXTrustedCheckOptionPrompt", AXObject{false}}};
    EXPECT_FALSE(fake->isProcessTrusted(quiet));
    EXPECT_FALSE(fake->isProcessTrusted(prompt));
    EXPECT_EQ(fake->promptCount(), 1);
    fake->setTrusted(true);
    EXPECT_TRUE(fake->isProcessTrusted(prompt));
    EXPECT_EQ(fake->promptCount(), 1);
}

TEST(FakeAccessibility, PostedNotificationsReachRegistrationsOnTheElementOrItsApplication) {
    auto fake = FakeAccessibility::make();
    AXElementRef app = fake->addApplication(10);
    AXElementRef window = fake->addWindow(10, "Doc");
    std::vector<std::string> seen;
    auto observer =
        fake->createObserver(10, [&](platform::AXObserver&, const AXElementRef& element,
                                     const std::string& name, const platform::AXObserver::Refcon&) {
            seen.push_back(name + (element == window ? "@window" : "@other"));
        });
    ASSERT_EQ(observer.error, AXError::success);
    auto& axObserver = **observer.value;
    EXPECT_EQ(axObserver.addNotification(app, "AXWindowCreated", {}), AXError::success);
    EXPECT_EQ(axObserver.addNotification(window, "AXMoved", {}), AXError::success);
    EXPECT_EQ(axObserver.addNotification(fake->addApplication(11), "AXMoved", {}),
              AXError::illegalArgument);  // an element of another process

    EXPECT_EQ(fake->post(window, "AXWindowCreated"), 1u);
    EXPECT_EQ(fake->post(window, "AXMoved"), 1u);
    EXPECT_EQ(fake->post(app, "AXMoved"), 0u);
    EXPECT_TRUE(seen.empty());  // nothing arrives before the run loop performs the source

    auto loop = std::make_shared<platform::RunLoop>();
    loop->addSource(axObserver.runLoopSource());
    EXPECT_EQ(loop->runUntilIdle(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"AXWindowCreated@window", "AXMoved@window"}));
}

}  // namespace
