/*
 * Tests UpdateController and LoginLaunchController against the fakes of the ServicesTest fixture.
 * The update test checks that the updater's allowed channels come from the stored release channel,
 * and that checks and the automatic-check setting reach the fake updater. The login tests start
 * each setEnabled request with spawn on mainQueue and drain that queue. They check that isEnabled
 * follows the login item's status, that isThinking stays true while a request is unfinished, that
 * requests made meanwhile are dropped, and that failures are printed and leave the controller
 * idle.
 */
#include <gtest/gtest.h>

#include "Fixture.h"
#include "Quillary/LoginLaunchController.h"
#include "Quillary/Preferences.h"
#include "Quillary/UpdateController.h"
#include "platform/values/NSError.h"
#include "platform/tasks/Spawn.h"

namespace quillary {
namespace {

using Status = platform::LoginItem::Status;
using Lines = std::vector<std::string>;

using UpdateControllerTest = testing::ServicesTest;

// The stored channel is changed after the controller exists and read right after, so it is read at
// each question rather than at construction. An absent value and lowercase "default" both give no
// channel, while "Default" and "staging" pass through as they are.
TEST_F(UpdateControllerTest, AllowedChannelsFollowTheStoredChannelAtEveryQuestion) {
    UpdateController controller(fake.updater, defaults);
    // Constructing the controller must by itself make it the updater's delegate.
    EXPECT_TRUE(fake.updater->hasDelegate());
    struct Case {
        std::optional<std::string> stored;
        std::set<std::string> allowed;
    };
    const std::vector<Case> cases{
        {std::nullopt, {}},
        {"staging", {"staging"}},
        {"Default", {"Default"}},
        {"default", {}},
    };
    for (const auto& c : cases) {
        defaults->setValue(c.stored, preferences::releaseChannel());
        EXPECT_EQ(fake.updater->allowedChannels(), c.allowed) << c.stored.value_or("none");
    }
    controller.checkForUpdates();
    EXPECT_EQ(fake.updater->checkCount, 1);
    // The setting made through updateController() must show on the fake updater itself.
    controller.updateController()->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(fake.updater->automaticallyChecksForUpdates());
}

class LoginLaunchControllerTest : public testing::ServicesTest {
protected:
    // Starts the request on mainQueue and runs the queue until idle; an unregistration can still
    // be unfinished afterwards, since the fake waits for completeUnregistration.
    void run(bool enabled) {
        platform::spawn(controller->setEnabled(enabled), {.executor = &mainQueue});
        mainQueue.runUntilIdle();
    }

    std::shared_ptr<LoginLaunchController> controller =
        std::make_shared<LoginLaunchController>(fake.loginItem, mainQueue);
};

TEST_F(LoginLaunchControllerTest, EnabledOnlyWhenTheDesktopSaysSo) {
    // Only Status::enabled counts as enabled; requiresApproval and notFound read as disabled, like
    // notRegistered.
    for (auto [status, enabled] : {std::pair{Status::notRegistered, false},
                                   {Status::enabled, true},
                                   {Status::requiresApproval, false},
                                   {Status::notFound, false}}) {
        fake.loginItem->currentStatus = status;
        EXPECT_EQ(controller->isEnabled(), enabled);
    }
}

TEST_F(LoginLaunchControllerTest, WritingStartsARequestThatEndsLater) {
    std::vector<bool> thinking;
    auto observation =
        controller->observeIsThinking([&] { thinking.push_back(controller->isThinking()); });
    // The request is only started here, so isEnabled stays false until the queue runs.
    controller->setIsEnabled(true);
    EXPECT_FALSE(controller->isEnabled());
    mainQueue.runUntilIdle();
    EXPECT_TRUE(controller->isEnabled());
    EXPECT_EQ(thinking, (std::vector<bool>{true, false}));
    // Setting isThinking to the value it already has must not notify the observer again, so the
    // count stays at two.
    controller->setIsThinking(false);
    EXPECT_EQ(thinking.size(), 2u);
}

TEST_F(LoginLaunchControllerTest, ARequestWhileOneIsPendingIsDropped) {
    fake.loginItem->currentStatus = Status::enabled;
    // The fake holds this unregistration open, so the controller is still thinking after the queue
    // is idle.
    run(false);
    EXPECT_TRUE(controller->isThinking());
    run(false);
    run(true);
    // The second false and the true came while the first request was pending: neither is queued
    // for later, so unregister ran once and register never ran.
    EXPECT_EQ(fake.loginItem->unregisterCount, 1);
    EXPECT_EQ(fake.loginItem->registerCount, 0);

    fake.loginItem->completeUnregistration();
    mainQueue.runUntilIdle();
    EXPECT_FALSE(controller->isThinking());
    EXPECT_FALSE(controller->isEnabled());
}

// Both halves check that a failure prints one line with the fixed prefix and then clears
// isThinking. When the unregistration fails, the status is still enabled, so isEnabled stays true.
TEST_F(LoginLaunchControllerTest, RefusalsArePrintedAndLeaveItIdle) {
    fake.loginItem->registrationError = std::make_exception_ptr(
        platform::NSError("SMAppServiceErrorDomain", 1, {{"NSLocalizedDescription", "Refused"}}));
    Lines lines = testing::printedLines([&] { run(true); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Error setting launch at login: Error Domain=SMAppServiceErrorDomain "
              "Code=1 \"Refused\" UserInfo={NSLocalizedDescription=Refused}");
    EXPECT_FALSE(controller->isThinking());

    fake.loginItem->currentStatus = Status::enabled;
    run(false);
    lines = testing::printedLines([&] {
        fake.loginItem->completeUnregistration(
            std::make_exception_ptr(platform::NSError("SMAppServiceErrorDomain", 2)));
        mainQueue.runUntilIdle();
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Error setting launch at login: ")) << lines[0];
    EXPECT_FALSE(controller->isThinking());
    EXPECT_TRUE(controller->isEnabled());
}

}  // namespace
}  // namespace quillary
