#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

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

TEST(ProcessTerminationTests, ALiveProcessIsWaitedForUntilItEnds) {
    Sleeper sleeper;
    auto wait = platform::spawn(waitUntilEnded(sleeper.pid()));
    ASSERT_TRUE(awaitWatching(getpid(), sleeper.pid()));
    EXPECT_FALSE(wait.isDone());
    sleeper.kill();
    platform::syncWait(wait);
}

}  // namespace
