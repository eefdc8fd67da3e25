#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Probe.h"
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

// Durations past the clock's range sleep until its end instead of wrapping round into the past.
TEST(Sleep, DurationsTooLongForTheClockSleepUntilCancelled) {
    using Days = std::chrono::duration<std::int64_t, std::ratio<86400>>;
    const struct {
        const char* name;
        std::function<detail::SleepAwaiter()> sleep;
    } cases[] = {
        {"nanoseconds max", [] { return sleepFor(std::chrono::nanoseconds::max()); }},
        {"hours max", [] { return sleepFor(std::chrono::hours::max()); }},
        {"milliseconds max", [] { return sleepFor(std::chrono::milliseconds::max()); }},
        {"unsigned seconds max",
         [] {
             return sleepFor(
                 std::chrono::duration<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()));
         }},
        {"days of 300 years", [] { return sleepFor(Days(300 * 366)); }},
        {"1e300 seconds", [] { return sleepFor(std::chrono::duration<double>(1e300)); }},
        {"infinite seconds",
         [] {
             return sleepFor(
                 std::chrono::duration<double>(std::numeric_limits<double>::infinity()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualExecutor executor;
        auto sleeper = [&c]() -> Task<std::string> {
            try {
                co_await c.sleep();
            } catch (const CancellationError&) {
                co_return "cancelled";
            }
            co_return "woke";
        };
        auto handle = spawn(sleeper, {.executor = &executor});
        executor.runUntilIdle();  // now asleep
        // The timer ends sleeps in the order of their deadlines: once a short sleep has ended,
        // one whose deadline had wrapped into the past has ended too, and is no longer
        // cancelled below.
        syncWait([]() -> Task<void> { co_await sleepFor(std::chrono::milliseconds(5)); });
        handle.cancel();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!handle.isDone() && std::chrono::steady_clock::now() < deadline) {
            executor.runUntilIdle();
        }
        ASSERT_TRUE(handle.isDone()) << "the cancelled sleep did not end";
        EXPECT_EQ(syncWait(handle), "cancelled");
    }
}

// Durations of zero or less end at once, however far below zero.
TEST(Sleep, DurationsOfZeroOrLessEndAtOnce) {
    const auto outcome = syncWait([]() -> Task<int> {
        co_await sleepFor(std::chrono::hours::min());
        co_await sleepFor(std::chrono::nanoseconds::min());
        co_await sleepFor(std::chrono::duration<double>(-1e300));
        co_await sleepFor(std::chrono::duration<double>(std::numeric_limits<double>::quiet_NaN()));
        co_await sleepFor(std::chrono::seconds(0));
        co_return 5;
    });
    EXPECT_EQ(outcome, 5);
}

// A timer that can no longer be read stops: sleeps then fail with the error, where the timer's
// thread would otherwise spin on the failing read and sleeps never end.
TEST(Sleep, ATimerThatCannotBeReadFailsSleepsInsteadOfHangingThem) {
    const testing::ProbeRun run = testing::runProbe("timer-read-error");
    ASSERT_TRUE(run.status.has_value()) << "the process hung: " << run.out;
    EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0) << run.out;
    EXPECT_EQ(run.out,
              "a later sleep failed: reading the sleep timer failed: Bad file descriptor\n");
}

}  // namespace
}  // namespace platform
