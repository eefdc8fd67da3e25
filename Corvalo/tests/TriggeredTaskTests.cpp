/*
 * Checks TriggeredTask, which runs its operation only once trigger() is called, and at most once.
 * A cancel() that comes first ends the task as cancelled without running the operation; one that
 * comes later only sets the cancellation flag the operation can read. value() waits without
 * triggering, while triggerAndWaitForValue and triggerAndWaitForResult trigger first. Failures are
 * TriggeredTaskError, either cancelled or failed with the operation's own error, and they compare
 * and hash by that payload.
 */
#include "Corvalo/TriggeredTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "TaskTesting.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/ManualExecutor.h"
#include "platform/testing/Gate.h"
#include "platform/testing/SyncWaitWithin.h"

namespace corvalo {
namespace {

using namespace std::chrono_literals;
using platform::Task;
using platform::testing::Gate;
using platform::testing::syncWaitWithin;

using ScanError = testing::OperationError;
using Scan = TriggeredTask<int, ScanError>;

// Blocks until the value comes, up to the tests' patience: the value, or the failure thrown.
int valueOf(const Scan& task, bool trigger) {
    // Captures a copy of the task. With trigger false it only waits, so on an untriggered task it
    // returns only once something else decides the task.
    auto wait = [task, trigger]() -> Task<int> {
        int value = 0;
        if (trigger) {
            value = co_await task.triggerAndWaitForValue();
        } else {
            value = co_await task.value();
        }
        co_return value;
    };
    return syncWaitWithin(std::move(wait), "the wait for the value");
}

using testing::outcomeOf;

TEST(TriggeredTask, TheFirstOfTriggerAndCancelDecidesAndTheOperationRunsAtMostOnce) {
    struct Case {
        std::string requests;  // T: trigger(), C: cancel(), in this order, right after creation
        std::string expected;
        int runs;
    };
    // TT shows that a second trigger is ignored, and CT that a trigger after a cancel runs
    // nothing. TC shows that a cancel after the trigger no longer changes the value.
    const Case cases[] = {
        {"T", "42", 1},
        {"TT", "42", 1},
        {"C", "TriggeredTaskError.cancelled", 0},
        {"CT", "TriggeredTaskError.cancelled", 0},
        // Cancelled after the trigger: the operation still runs, with the flag set.
        {"TC", "42", 1},
    };
    for (const Case& c : cases) {
        for (bool detached : {false, true}) {
            SCOPED_TRACE(c.requests + (detached ? " detached" : ""));
            auto runs = std::make_shared<std::atomic<int>>(0);
            auto operation = [runs]() -> Task<int> {
                ++*runs;
                co_return 42;
            };
            Scan task = detached ? Scan::detached(platform::TaskPriority::low, operation)
                                 : Scan{std::nullopt, operation};
            for (char request : c.requests) {
                request == 'T' ? task.trigger() : task.cancel();
            }
            EXPECT_EQ(outcomeOf(task), c.expected);
            EXPECT_EQ(*runs, c.runs);
            // isCancelled reports any cancel request, also in TC, where the operation's value won.
            EXPECT_EQ(task.isCancelled(), c.requests.find('C') != std::string::npos);
            // Nothing after the end changes the outcome.
            task.trigger();
            task.cancel();
            EXPECT_EQ(outcomeOf(task), c.expected);
        }
    }
}

TEST(TriggeredTask, WaitersStaySuspendedUntilSomebodyDecides) {
    auto runs = std::make_shared<std::atomic<int>>(0);
    Scan never{std::nullopt, [runs]() -> Task<int> {
                   ++*runs;
                   co_return 1;
               }};
    // The waiter runs on a queue of the test's own: once that is idle, the waiter has
    // suspended in value(), and only the task's end can queue it again.
    platform::ManualExecutor waiterQueue;
    auto waiter = platform::spawn(
        [never]() -> Task<int> {
            int value = 0;
            value = co_await never.value();
            co_return value;
        },
        {.executor = &waiterQueue});
    // Runs the waiter until it suspends; an empty queue then means it is parked in value(), not
    // merely unscheduled.
    waiterQueue.runUntilIdle();
    EXPECT_FALSE(waiter.isDone());
    EXPECT_EQ(waiterQueue.pendingCount(), 0u);
    // The operation's task is still unfinished, so waiting alone has not started it.
    EXPECT_FALSE(never.underlyingTask().underlyingTask().isDone());
    never.cancel();
    // Waiting did not trigger the task: had it, the operation would have run and the cancel
    // come too late to decide.
    const auto deadline = std::chrono::steady_clock::now() + platform::testing::patience;
    // The resumed waiter is queued on waiterQueue, which only this loop drains. The loop sleeps a
    // millisecond whenever nothing ran, until the patience deadline.
    while (!waiter.isDone() && std::chrono::steady_clock::now() < deadline) {
        if (waiterQueue.runUntilIdle() == 0) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(waiter.isDone()) << "the cancel did not resume the waiter";
    EXPECT_THROW(syncWaitWithin(waiter, "the waiter"), Scan::Error);
    EXPECT_EQ(*runs, 0);
    // Triggering a cancelled task and waiting gives cancelled at once.
    auto late = syncWaitWithin(never.triggerAndWaitForResult(), "the late trigger");
    ASSERT_TRUE(late.isFailure());
    EXPECT_TRUE(late.error().isCancelled());
    try {
        valueOf(never, true);
        ADD_FAILURE() << "a cancelled task gave a value";
    } catch (const Scan::Error& error) {
        EXPECT_EQ(error, Scan::Error::cancelled());
    }
}

TEST(TriggeredTask, CancellingARunningOperationLeavesItsOutcomeToTheOperation) {
    auto gate = std::make_shared<Gate>();
    auto started = std::make_shared<Gate>();
    Scan task{std::nullopt, [gate, started]() -> Task<int> {
                  started->open();
                  co_await gate->wait();
                  bool flag = platform::isCancelled();
                  co_return flag ? 7 : 0;
              }};
    // The gates order the steps: the operation starts, the cancel arrives while it waits, and only
    // then does it read the flag. The 7 shows that the late cancel reached the operation as a flag
    // and that the operation still chose the outcome.
    task.trigger();
    syncWaitWithin([started]() -> Task<void> { co_await started->wait(); },
                   "the operation's start");
    task.cancel();
    gate->open();
    EXPECT_EQ(outcomeOf(task), "7");
    EXPECT_TRUE(task.isCancelled());

    auto ran = std::make_shared<std::atomic<bool>>(false);
    // A void operation: success carries no value, and ran proves that the trigger started it.
    TriggeredTask<void, ScanError> noValue{std::nullopt, [ran]() -> Task<void> {
                                               *ran = true;
                                               co_return;
                                           }};
    EXPECT_TRUE(syncWaitWithin(noValue.triggerAndWaitForResult(), "the operation").isSuccess());
    EXPECT_TRUE(*ran);
}

TEST(TriggeredTask, AFailingOperationEndsWithItsOwnFailureWhichComparesAndHashesByPayload) {
    Scan failing{std::nullopt, []() -> Task<int> {
                     throw ScanError{"unreadable"};
                     co_return 0;
                 }};
    try {
        valueOf(failing, true);
        ADD_FAILURE() << "the failure was lost";
    } catch (const Scan::Error& error) {
        // failure() points at the operation's own error, and description nests that error's
        // description inside failed(...).
        ASSERT_NE(error.failure(), nullptr);
        EXPECT_EQ(*error.failure(), ScanError{"unreadable"});
        EXPECT_EQ(error.description(), "TriggeredTaskError.failed(OperationError.unreadable)");
    }

    using Error = Scan::Error;
    auto a = Error::failed(ScanError{"a"});
    EXPECT_EQ(a, Error::failed(ScanError{"a"}));
    EXPECT_NE(a, Error::failed(ScanError{"b"}));
    EXPECT_NE(a, Error::cancelled());
    EXPECT_EQ(Error::cancelled(), Error::cancelled());
    std::hash<Error> hash;
    EXPECT_EQ(hash(a), hash(Error::failed(ScanError{"a"})));
    // Four errors, three distinct: the two failed(a) values are equal and collapse into one in the
    // set.
    EXPECT_EQ(
        (std::unordered_set<Error, std::hash<Error>>{
            a, Error::failed(ScanError{"a"}), Error::failed(ScanError{"b"}), Error::cancelled()}
             .size()),
        3u);
}

}  // namespace
}  // namespace corvalo
