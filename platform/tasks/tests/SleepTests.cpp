#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/SyncWait.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Sleep, EndsNoEarlierThanTheDeadlineOnTheBootClock) {
    auto late = syncWait([]() -> Task<std::vector<bool>> {
        std::vector<bool> reached;
        for (auto delay : {15ms, 0ms, -5ms}) {
            auto deadline = BootClock::now() + delay;
            co_await sleepUntil(deadline);
            reached.push_back(BootClock::now() >= deadline);
        }
        auto start = BootClock::now();
        co_await sleepFor(10ms);
        reached.push_back(BootClock::now() - start >= 10ms);
        co_return reached;
    });
    EXPECT_EQ(late, (std::vector<bool>{true, true, true, true}));
}

TEST(Sleep, ManySleepersWakeAtTheirOwnDeadlines) {
    std::vector<JoinHandle<bool>> sleepers;
    for (int i = 0; i < 40; ++i) {
        sleepers.push_back(spawn([i]() -> Task<bool> {
            auto deadline = BootClock::now() + std::chrono::milliseconds((i * 7) % 23);
            co_await sleepUntil(deadline);
            co_return BootClock::now() >= deadline;
        }));
    }
    for (auto& sleeper : sleepers) EXPECT_TRUE(syncWait(sleeper));
}

// The outcome of a task that sleeps an hour on a manual executor, as text.
Task<std::string> sleepAnHour() {
    try {
        co_await sleepFor(1h);
    } catch (const CancellationError& error) {
        co_return error.description();
    }
    co_return "woke";
}

TEST(Sleep, CancellingASuspendedSleepEndsItAtOnce) {
    ManualExecutor executor;
    auto handle = spawn(sleepAnHour(), {.executor = &executor});
    executor.runUntilIdle();  // now suspended in the sleep
    EXPECT_FALSE(handle.isDone());
    handle.cancel();
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(syncWait(handle), "CancellationError()");
}

TEST(Sleep, ATaskCancelledBeforeItSleepsDoesNotSleep) {
    ManualExecutor executor;
    auto handle = spawn(sleepAnHour(), {.executor = &executor});
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(syncWait(handle), "CancellationError()");
}

TEST(Sleep, CancellationRacingTheTimerResumesExactlyOnce) {
    std::vector<JoinHandle<std::string>> sleepers;
    for (int i = 0; i < 200; ++i) {
        sleepers.push_back(spawn([i]() -> Task<std::string> {
            try {
                co_await sleepFor(std::chrono::microseconds(i * 20));
            } catch (const CancellationError&) {
                co_return "cancelled";
            }
            co_return "woke";
        }));
    }
    for (std::size_t i = 0; i < sleepers.size(); i += 2) sleepers[i].cancel();
    for (std::size_t i = 0; i < sleepers.size(); ++i) {
        std::string outcome = syncWait(sleepers[i]);
        if (i % 2 == 1)
            EXPECT_EQ(outcome, "woke");
        else
            EXPECT_TRUE(outcome == "woke" || outcome == "cancelled") << outcome;
    }
}

}  // namespace
}  // namespace platform
