#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Lazarel/ProcessTermination.h"
#include "Lazarel/testing/Processes.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/SyncWait.h"

namespace {

using lazarel::ProcessTermination;
using lazarel::waitUntilEnded;
using namespace lazarel::testing;

TEST(ProcessTerminationTests, NoProcessMeansNoWait) {
    for (const pid_t pid : {goneProcessID(), 0, -1, INT32_MIN}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(ProcessTermination::watch(pid).has_value());
        platform::syncWait(waitUntilEnded(pid));
    }
}

TEST(ProcessTerminationTests, AZombieHasEndedAndIsReportedOnceDuringTheSubscription) {
    const pid_t zombie = makeZombie();
    auto termination = ProcessTermination::watch(zombie);
    ASSERT_TRUE(termination.has_value());
    EXPECT_TRUE(termination->hasEnded());
    int calls = 0;
    platform::Cancellable subscription = termination->subscribe([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    // The wait resumes although the end is reported before the subscription's handle exists.
    platform::syncWait(waitUntilEnded(zombie));
    EXPECT_TRUE(isZombie(zombie));
    waitpid(zombie, nullptr, 0);
}

// Where the kernel gives no process descriptor the process is known by its /proc identity.
TEST(ProcessTerminationTests, WithoutProcessDescriptorsTheIdentityIsWatched) {
    for (const pid_t pid : {goneProcessID(), 0, -1}) {
        EXPECT_FALSE(ProcessTermination::watchIdentity(pid).has_value()) << pid;
    }
    const pid_t zombie = makeZombie();
    auto ended = ProcessTermination::watchIdentity(zombie);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->hasEnded());
    waitpid(zombie, nullptr, 0);

    Sleeper sleeper;
    auto termination = ProcessTermination::watchIdentity(sleeper.pid());
    ASSERT_TRUE(termination.has_value());
    EXPECT_FALSE(termination->hasEnded());
    std::atomic<int> calls = 0;
    platform::Cancellable subscription = termination->subscribe([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    sleeper.kill();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(termination->hasEnded());
}

TEST(ProcessTerminationTests, ALiveProcessIsWaitedForUntilItEnds) {
    Sleeper sleeper;
    auto wait = platform::spawn(waitUntilEnded(sleeper.pid()));
    ASSERT_TRUE(awaitWatching(getpid(), sleeper.pid()));
    EXPECT_FALSE(wait.isDone());
    sleeper.kill();
    platform::syncWait(wait);
}

}  // namespace
