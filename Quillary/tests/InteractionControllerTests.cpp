/*
 * Tests InteractionController against the fake desktop. It lists an application's windows only
 * when accessibility is trusted, turns accessibility failures into Error values, and observes an
 * application, adding registrations for each window that is created. SetUp launches process 10 in
 * the fake and wraps it as an Application. caught returns the Error a block throws. registered
 * reads the names of the addNotification calls from the fake's call record, in order.
 */
#include <gtest/gtest.h>

#include "Fixture.h"
#include "Handwell/Application.h"
#include "Quillary/InteractionController.h"
#include "Quillary/fake/FakeWindow.h"
#include "platform/values/NSError.h"

namespace quillary {
namespace {

using Error = InteractionController::Error;
using platform::AXError;
using platform::FakeAXOperation;

class InteractionControllerTest : public testing::ServicesTest {
protected:
    // Process 10 is the process that addWindow, post and terminate address below.
    void SetUp() override {
        appRef = fake.launch(10, "com.example.editor").element;
        application = handwell::Application::make(*desktop, 10);
        fake.accessibility->setTrusted(true);
    }
    template <class Body>
    Error caught(Body&& body) {
        try {
            body();
        } catch (const Error& error) {
            return error;
        }
        // When nothing is thrown, the failure is recorded and a placeholder Error is returned, so
        // the test's comparison fails too.
        ADD_FAILURE() << "nothing thrown";
        return Error::other(nullptr);
    }
    std::vector<std::string> registered() const {
        std::vector<std::string> names;
        for (const auto& call : fake.accessibility->calls()) {
            if (call.operation == FakeAXOperation::addNotification) names.push_back(call.name);
        }
        return names;
    }

    InteractionController controller{desktop, std::make_shared<FakeWindowController>()};
    platform::AXElementRef appRef{nullptr, 0};
    std::shared_ptr<handwell::Application> application;
};

TEST_F(InteractionControllerTest, ListsWindowsOnlyWhenTrusted) {
    fake.accessibility->addWindow(10, "One");
    fake.accessibility->addWindow(10, "");
    // A window with an empty title is listed as well.
    EXPECT_EQ(controller.windows(*application).size(), 2u);  // unfiltered

    fake.accessibility->setTrusted(false);
    fake.accessibility->clearCalls();
    // Without trust, needPermission is thrown before any attribute is read, and without prompting.
    EXPECT_EQ(caught([&] { controller.windows(*application); }), Error::needPermission());
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::copyAttributeValue), 0u);
    EXPECT_EQ(fake.accessibility->promptCount(), 0);
}

TEST_F(InteractionControllerTest, MissingWindowsAreEmptyAndFailuresCarryTheCode) {
    fake.accessibility->removeAttribute(appRef, "AXWindows");
    // A missing AXWindows attribute gives an empty list, whereas an injected error surfaces as
    // axError with its code.
    EXPECT_TRUE(controller.windows(*application).empty());
    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete,
                                    appRef, "AXWindows");
    EXPECT_EQ(caught([&] { controller.windows(*application); }),
              Error::axError(AXError::cannotComplete));
}

TEST_F(InteractionControllerTest, ObservesTheApplicationAndFollowsNewWindows) {
    std::vector<std::string> seen;
    auto observer = controller.observe(
        *application, [&](handwell::Observer&, const std::shared_ptr<handwell::UIElement>&,
                          const handwell::UIElement::AXNotification& name) {
            // The follow-up registrations come after the callback.
            seen.push_back(name.rawValue + " after " + std::to_string(registered().size()));
        });
    ASSERT_TRUE(observer);
    // The application itself gets these three registrations, in this order.
    EXPECT_EQ(registered(), (std::vector<std::string>{"AXWindowCreated", "AXMainWindowChanged",
                                                      "AXWindowMiniaturized"}));

    auto window = fake.accessibility->addWindow(10, "New");
    fake.accessibility->post(window, "AXWindowCreated");
    pumpRunLoop();
    // A created window brings the total to seven, four of them for that window. The callback above
    // saw three, so these registrations happen after the callback runs.
    EXPECT_EQ(registered().size(), 7u);
    fake.accessibility->post(window, "AXTitleChanged");
    fake.accessibility->post(window, "AXMoved");
    fake.accessibility->post(window, "AXLayoutChanged");
    pumpRunLoop();
    EXPECT_EQ(seen, (std::vector<std::string>{"AXWindowCreated after 3", "AXTitleChanged after 7",
                                              "AXMoved after 7", "AXLayoutChanged after 7"}));

    // A follow-up registration that fails leaves one line and stops the others; one already
    // registered is no failure.
    fake.accessibility->post(window, "AXWindowCreated");
    auto lines = testing::printedLines([&] { pumpRunLoop(); });
    EXPECT_TRUE(lines.empty());
    auto broken = fake.accessibility->addWindow(10, "Broken");
    fake.accessibility->injectError(FakeAXOperation::addNotification, AXError::cannotComplete,
                                    broken, "AXMoved");
    fake.accessibility->post(broken, "AXWindowCreated");
    fake.accessibility->clearCalls();
    lines = testing::printedLines([&] { pumpRunLoop(); });
    EXPECT_EQ(lines, std::vector<std::string>{"Error observing <AXWindow \"Broken\" (pid=10)>: "
                                              "AXError.CannotComplete"});
    // The registrations for the new window stop at the refused AXMoved. Those that would follow it
    // are never attempted.
    EXPECT_EQ(registered(), (std::vector<std::string>{"AXUIElementDestroyed", "AXMoved"}));
}

TEST_F(InteractionControllerTest, ObservingFailsAtTheFirstRefusedRegistration) {
    fake.accessibility->injectError(FakeAXOperation::addNotification, AXError::notImplemented,
                                    appRef, "AXMainWindowChanged");
    EXPECT_EQ(caught([&] { controller.observe(*application, {}); }),
              Error::axError(AXError::notImplemented));
    // Observing stops at the refused registration, so AXWindowMiniaturized is never attempted.
    EXPECT_EQ(registered(), (std::vector<std::string>{"AXWindowCreated", "AXMainWindowChanged"}));

    fake.terminate(10);
    // Once the application is terminated, no observer can be created.
    EXPECT_EQ(caught([&] { controller.observe(*application, {}); }), Error::cannotCreateObserver());
}

TEST_F(InteractionControllerTest, ErrorTextsAndCodes) {
    EXPECT_EQ(Error::axError(AXError::invalidUIElement).description(),
              "axError(AXError.invalidUIElement)");
    // An AXError value with no name is described by its number.
    EXPECT_EQ(Error::axError(AXError(7)).description(), "axError(AXError (Unknown error - 7))");
    EXPECT_EQ(Error::needPermission().description(), "needPermission");
    EXPECT_EQ(Error::needPermission().code(), 2);
    EXPECT_EQ(Error::cannotCreateObserver().code(), 4);
    EXPECT_EQ(Error::other(std::make_exception_ptr(AXError(AXError::failure))).description(),
              "other(AXError.failure)");
    // Bridged to an NSError, the error uses its type name as domain and its code, here 2 for
    // needPermission.
    EXPECT_EQ(platform::NSError::from(std::make_exception_ptr(Error::needPermission()))
                  .localizedDescription(),
              "The operation couldn\u2019t be completed. (Quillary.InteractionController.Error "
              "error 2.)");
}

}  // namespace
}  // namespace quillary
