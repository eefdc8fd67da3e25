#include <string>
#include <vector>

#include "Fixture.h"

namespace handwell {
namespace {

using platform::ActivationPolicy;
using platform::AXObject;
using platform::FakeAXOperation;

class ApplicationTest : public testing::DesktopTest {
protected:
    std::vector<pid_t> pids(const std::vector<std::shared_ptr<Application>>& applications) {
        std::vector<pid_t> result;
        for (const auto& application : applications) result.push_back(application->pid());
        return result;
    }
};

TEST_F(ApplicationTest, MadeOnlyForLiveApplications) {
    auto running = fake.launch(10, "com.example.app");
    auto made = Application::make(desktop, *running.application);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->element(), running.element);
    EXPECT_EQ(made->messagingTimeout(), 0);
    ASSERT_TRUE(Application::make(desktop, 10));
    EXPECT_EQ(*Application::make(desktop, 10), *made);

    EXPECT_EQ(Application::make(desktop, 99), nullptr);
    platform::FakeRunningApplication negative{-1, "com.example.ghost"};
    EXPECT_EQ(Application::make(desktop, negative), nullptr);
    running.application->setTerminated(true);
    EXPECT_EQ(Application::make(desktop, *running.application), nullptr);
    EXPECT_EQ(Application::make(desktop, 10), nullptr);
}

TEST_F(ApplicationTest, ListingByPolicyAndByBundleIdentifier) {
    fake.launch(10, "com.example.editor");
    fake.launch(11, "com.example.daemon", ActivationPolicy::prohibited);
    fake.launch(12, "com.example.menu", ActivationPolicy::accessory);
    fake.launch(13, std::nullopt);
    auto quitting = fake.launch(14, "com.example.editor");
    fake.launch(15, "com.example.editor", ActivationPolicy::prohibited);
    quitting.application->setTerminated(true);  // still listed, already gone

    EXPECT_EQ(pids(Application::all(desktop)), (std::vector<pid_t>{10, 12, 13}));
    EXPECT_EQ(pids(Application::allForBundleID(desktop, "com.example.editor")),
              (std::vector<pid_t>{10, 15}));
    EXPECT_EQ(pids(Application::allForBundleID(desktop, "com.example.daemon")),
              (std::vector<pid_t>{11}));
    EXPECT_TRUE(Application::allForBundleID(desktop, "com.example.Editor").empty());
    EXPECT_TRUE(Application::allForBundleID(desktop, "").empty());
}

TEST_F(ApplicationTest, WindowsAreEveryListedElementWhateverItsRole) {
    auto app = fake.launch(10, "com.example.app").element;
    auto application = Application::make(desktop, 10);
    EXPECT_EQ(application->windows(),
              std::make_optional(std::vector<std::shared_ptr<Application::Window>>{}));

    auto document = fake.accessibility->addWindow(10, "Doc");
    auto sheet = fake.accessibility->addWindow(10, "Save");
    fake.accessibility->setAttribute(sheet, "AXRole", AXObject{"AXSheet"});
    auto windows = application->windows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ((*windows)[0]->element(), document);
    EXPECT_EQ((*windows)[1]->element(), sheet);
    EXPECT_EQ((*windows)[1]->role(), UIElement::Role{"AXSheet"});

    fake.accessibility->removeAttribute(app, "AXWindows");
    EXPECT_EQ(application->windows(), std::nullopt);
}

TEST_F(ApplicationTest, WindowsRaiseFailuresAndMalformedLists) {
    auto app = fake.launch(10, "com.example.app").element;
    auto application = Application::make(desktop, 10);
    const std::pair<AXObject, AXError> malformed[] = {
        {AXObject{"AXWindow"}, AXError::illegalArgument},
        {AXObject{AXObject::Array{AXObject{app}, AXObject{"AXWindow"}}}, AXError::illegalArgument},
    };
    for (const auto& [value, error] : malformed) {
        fake.accessibility->setAttribute(app, "AXWindows", value);
        try {
            application->windows();
            ADD_FAILURE() << value.description();
        } catch (const AXError& raised) {
            EXPECT_EQ(raised, error);
        }
    }
    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete);
    EXPECT_THROW(application->windows(), AXError);
    fake.accessibility->clearInjections();
    fake.terminate(10);
    try {
        application->windows();
        ADD_FAILURE();
    } catch (const AXError& raised) {
        EXPECT_EQ(raised, AXError::invalidUIElement);
    }
}

TEST_F(ApplicationTest, ObserverCreationGivesNothingForAGoneProcess) {
    fake.launch(10, "com.example.app");
    auto application = Application::make(desktop, 10);
    auto callback = [](Observer&, const std::shared_ptr<UIElement>&,
                       const UIElement::AXNotification&) {};
    auto observer = application->createObserver(callback);
    ASSERT_TRUE(observer);
    EXPECT_EQ(observer->pid(), 10);

    ::testing::internal::CaptureStdout();
    fake.terminate(10);
    EXPECT_EQ(application->createObserver(callback), nullptr);
    EXPECT_EQ(application->createObserverWithInfo({}), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ApplicationTest, UnexpectedObserverFailuresArePrintedAndGiveNothing) {
    auto app = fake.launch(10, "com.example.app").element;
    auto application = Application::make(desktop, 10);
    const std::pair<FakeAXOperation, AXError> failures[] = {
        {FakeAXOperation::createObserver, AXError::cannotComplete},
        {FakeAXOperation::pid, AXError::apiDisabled},
    };
    for (const auto& [operation, error] : failures) {
        fake.accessibility->clearInjections();
        fake.accessibility->injectError(operation, error, app);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(application->createObserver({}), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Caught unexpected error creating observer: " + error.description() + "\n");
    }
}

}  // namespace
}  // namespace handwell
