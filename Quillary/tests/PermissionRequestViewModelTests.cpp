#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Fixture.h"
#include "Quillary/PermissionRequestViewModel.h"

namespace quillary {
namespace {

using platform::FakeAXOperation;

class PermissionRequestTest : public testing::ServicesTest {
protected:
    std::size_t checks() const {
        return fake.accessibility->callCount(FakeAXOperation::isProcessTrusted);
    }
    // Runs the main queue until the process has been checked `count` times.
    void runUntilChecks(std::size_t count) {
        while (checks() < count && mainQueue.runOne()) {
        }
    }
    std::shared_ptr<PermissionRequestViewModel> makeModel() {
        return PermissionRequestViewModel::make(desktop, mainQueue, sleep);
    }

    // Sleeps that end at once, so each poll is a job of the main queue; each is recorded.
    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    PermissionRequestViewModel::Sleep sleep =
        [sleeps = sleeps](std::chrono::milliseconds duration) -> platform::Task<void> {
        sleeps->push_back(duration);
        co_return;
    };
};

TEST_F(PermissionRequestTest, TheTrustAtCreationDecidesTheRelaunch) {
    for (bool trusted : {true, false}) {
        fake.accessibility->setTrusted(trusted);
        auto model = makeModel();
        EXPECT_EQ(model->hasAccessibilityPermissions(), trusted);
        EXPECT_EQ(model->needsRelaunch(), !trusted);
        EXPECT_FALSE(model->isPolling());
    }
    EXPECT_EQ(fake.accessibility->promptCount(), 0);
}

TEST_F(PermissionRequestTest, ARequestPromptsThenPollsUntilTrusted) {
    auto model = makeModel();
    int changes = 0;
    auto watch = model->observe([&] { ++changes; });

    model->requestPermission();
    EXPECT_EQ(fake.accessibility->promptCount(), 1);
    EXPECT_TRUE(model->isPolling());
    EXPECT_EQ(checks(), 3u);  // creation, request, first poll
    EXPECT_EQ(changes, 1);    // only isPolling changed

    // Still not trusted after the next half second; a second request starts no second loop.
    runUntilChecks(4);
    model->requestPermission();
    EXPECT_EQ(fake.accessibility->promptCount(), 2);
    EXPECT_EQ(mainQueue.pendingCount(), 1u);  // the loop's next check, and nothing else
    EXPECT_FALSE(model->hasAccessibilityPermissions());

    fake.accessibility->setTrusted(true);
    runUntilChecks(6);
    EXPECT_TRUE(model->hasAccessibilityPermissions());
    EXPECT_TRUE(model->needsRelaunch());
    EXPECT_EQ(changes, 2);
    // The check that found the process trusted scheduled nothing more.
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(PermissionRequestTest, PollsEveryHalfSecondUntilTrusted) {
    auto model = makeModel();
    model->requestPermission();
    // The check at creation, the request's, then five polls.
    runUntilChecks(7);
    EXPECT_FALSE(model->hasAccessibilityPermissions());
    EXPECT_EQ(*sleeps, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(500)));

    fake.accessibility->setTrusted(true);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(model->hasAccessibilityPermissions());
    EXPECT_EQ(checks(), 8u);  // the check that found the trust was the last
    EXPECT_EQ(sleeps->size(), 5u);
}

TEST_F(PermissionRequestTest, UntrustedItWatchesForTheTrustWithoutBeingAsked) {
    auto model = makeModel();
    // No request: the checks go on by themselves, and none prompts.
    runUntilChecks(4);
    EXPECT_FALSE(model->hasAccessibilityPermissions());
    EXPECT_EQ(mainQueue.pendingCount(), 1u);
    fake.accessibility->setTrusted(true);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(model->hasAccessibilityPermissions());
    EXPECT_FALSE(model->isPolling());
    EXPECT_EQ(fake.accessibility->promptCount(), 0);
}

TEST_F(PermissionRequestTest, ATrustLostElsewhereIsShownAndWatchedUntilItComesBack) {
    fake.accessibility->setTrusted(true);
    auto model = makeModel();
    int changes = 0;
    auto watch = model->observe([&] { ++changes; });
    EXPECT_EQ(mainQueue.pendingCount(), 0u);

    // The list found no trust: shown at once, without a check of the model's own; one chain
    // of checks, however often it is told.
    fake.accessibility->setTrusted(false);
    model->noteTrust(false);
    model->noteTrust(false);
    EXPECT_FALSE(model->hasAccessibilityPermissions());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(checks(), 1u);
    EXPECT_EQ(mainQueue.pendingCount(), 1u);
    runUntilChecks(3);
    EXPECT_EQ(mainQueue.pendingCount(), 1u);

    fake.accessibility->setTrusted(true);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(model->hasAccessibilityPermissions());
    EXPECT_EQ(changes, 2);
    // Told of the trust, it schedules nothing.
    model->noteTrust(true);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    EXPECT_FALSE(model->needsRelaunch());
}

TEST_F(PermissionRequestTest, ARequestWhileTrustedChecksOnce) {
    fake.accessibility->setTrusted(true);
    auto model = makeModel();
    model->requestPermission();
    EXPECT_TRUE(model->isPolling());
    EXPECT_EQ(checks(), 3u);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
    EXPECT_FALSE(model->needsRelaunch());
}

}  // namespace
}  // namespace quillary
