#include "Corvalo/TriggeredTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/testing/Gate.h"
#include "TaskTesting.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/SyncWait.h"

namespace corvalo {
namespace {

using namespace std::chrono_literals;
using platform::Task;
using platform::testing::Gate;

using ScanError = testing::OperationError;
using Scan = TriggeredTask<int, ScanError>;

// Blocks until the value comes: the value, or the failure thrown.
int valueOf(const Scan& task, bool trigger) {
    return platform::syncWait([task, trigger]() -> Task<int> {
        int value = 0;
        if (trigger) {
            value = co_await task.triggerAndWaitForValue();
        } else {
            value = co_await task.value();
        }
        co_return value;
    });
}

using testing::outcomeOf;

TEST(TriggeredTask, TheFirstOfTriggerAndCancelDecidesAndTheOperationRunsAtMostOnce) {
    struct Case {
        std::string requests;  // T: trigger(), C: cancel(), in this order, right after creation
        std::string expected;
        int runs;
    };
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
            EXPECT_EQ(task.isCancelled(), c.requests.find('C') != std::string::npos);
            // Nothing after the end changes the outcome.
            task.trigger();
            task.cancel();
            EXPECT_EQ(outcomeOf(task), c.expected);
        }
    }
}

TEST(TriggeredTask, WaitersStaySuspendedUntilSomebodyDecides) {
    Scan never{std::nullopt, []() -> Task<int> { co_return 1; }};
    auto waiter = platform::spawn([never]() -> Task<int> {
        int value = 0;
        value = co_await never.value();
        co_return value;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(waiter.isDone());
    EXPECT_FALSE(never.underlyingTask().underlyingTask().isDone());
    never.cancel();
    EXPECT_THROW(platform::syncWait(waiter), Scan::Error);
    // Triggering a cancelled task and waiting gives cancelled at once.
    auto late = platform::syncWait(never.triggerAndWaitForResult());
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
    auto started = std::make_shared<std::atomic<bool>>(false);
    Scan task{std::nullopt, [gate, started]() -> Task<int> {
                  *started = true;
                  co_await gate->wait();
                  bool flag = platform::isCancelled();
                  co_return flag ? 7 : 0;
              }};
    task.trigger();
    while (!*started) std::this_thread::sleep_for(1ms);
    task.cancel();
    gate->open();
    EXPECT_EQ(outcomeOf(task), "7");
    EXPECT_TRUE(task.isCancelled());

    auto ran = std::make_shared<std::atomic<bool>>(false);
    TriggeredTask<void, ScanError> noValue{std::nullopt, [ran]() -> Task<void> {
                                               *ran = true;
                                               co_return;
                                           }};
    EXPECT_TRUE(platform::syncWait(noValue.triggerAndWaitForResult()).isSuccess());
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
    EXPECT_EQ(
        (std::unordered_set<Error, std::hash<Error>>{
            a, Error::failed(ScanError{"a"}), Error::failed(ScanError{"b"}), Error::cancelled()}
             .size()),
        3u);
}

}  // namespace
}  // namespace corvalo
