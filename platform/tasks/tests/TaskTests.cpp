/*
 * Tests for Task coroutines, spawn and cancellation: nested awaits and exceptions passing out of
 * them, one JoinHandle outcome shared by many waiters, handle identity, priority inheritance,
 * cancellation as a flag the task checks, running on manual and main executors, and cancellation
 * handlers. Gates make the test decide when a spawned task may go on, and ManualExecutor makes it
 * decide when queued work runs. syncWait blocks the test thread until a task or handle has its
 * outcome.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/testing/Gate.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/SyncWait.h"

namespace platform {
namespace {

Task<int> twice(int value) { co_return 2 * value; }

// For (2, 3) this gives twice(2) + twice(3) = 4 + 6 = 10.
Task<int> sumOfTwice(int a, int b) {
    int first = 0;
    first = co_await twice(a);
    int second = 0;
    second = co_await twice(b);
    co_return first + second;
}

// The co_return makes this a coroutine, so the throw is reported through the Task that is awaited,
// where the tests expect it.
Task<void> fail(std::string message) {
    throw std::runtime_error(message);
    co_return;
}

TEST(Task, AwaitsNestedCoroutinesAndPassesExceptionsOn) {
    EXPECT_EQ(syncWait(sumOfTwice(2, 3)), 10);
    EXPECT_THROW(syncWait(fail("boom")), std::runtime_error);
    // An exception from an awaited child leaves the parent's co_await and then syncWait.
    EXPECT_THROW(syncWait([]() -> Task<int> {
                     co_await fail("inner");
                     co_return 1;
                 }),
                 std::runtime_error);
}

TEST(Spawn, ManyWaitersOfOneHandleReceiveTheSameOutcome) {
    testing::Gate gate;
    // Both tasks wait on one gate, so all eight waiters are spawned before either outcome exists.
    auto produced = spawn([&gate]() -> Task<std::string> {
        co_await gate.wait();
        co_return "done";
    });
    auto failed = spawn([&gate]() -> Task<int> {
        co_await gate.wait();
        throw std::runtime_error("failed");
    });

    std::vector<JoinHandle<std::string>> waiters;
    for (int i = 0; i < 8; ++i) {
        // Every waiter captures copies of both handles and first awaits the value, then the error,
        // so each should end with "done+failed".
        waiters.push_back(spawn([produced, failed]() -> Task<std::string> {
            std::string value;
            value = co_await produced.value();
            try {
                co_await failed.value();
            } catch (const std::runtime_error& error) {
                // The rethrown error is appended to the value, giving "done" + "+" + "failed".
                value += std::string{"+"} + error.what();
            }
            co_return value;
        }));
    }
    gate.open();
    for (auto& waiter : waiters) {
        EXPECT_EQ(syncWait([waiter]() -> Task<std::string> { co_return co_await waiter.value(); }),
                  "done+failed");
    }
    // A late waiter, after the end, gets the same again.
    EXPECT_EQ(syncWait([produced]() -> Task<std::string> { co_return co_await produced.value(); }),
              "done");
}

TEST(Spawn, HandlesCompareAndHashByTaskIdentity) {
    auto operation = []() -> Task<int> { co_return 1; };
    // Spawning the same operation twice starts two tasks, so the two handles differ while a copy
    // of a handle equals the one it was copied from.
    auto first = spawn(operation);
    auto copy = first;
    auto second = spawn(operation);
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, second);
    std::unordered_set<JoinHandle<int>> set{first, copy, second};
    // Three handles are inserted, but first and copy count as one, so the set holds 2.
    EXPECT_EQ(set.size(), 2u);
    // Awaits both tasks so that each has finished before the test returns.
    syncWait([=]() -> Task<void> {
        co_await first.value();
        co_await second.value();
    });
}

TEST(Spawn, RegularTasksInheritThePriorityAndDetachedOnesDoNot) {
    struct Seen {
        TaskPriority own, regular, detached, explicitLow;
    };
    auto seen = syncWait(spawn(
        []() -> Task<Seen> {
            auto priorityOfNewTask = []() -> Task<TaskPriority> { co_return currentPriority(); };
            // A plain spawn inherits the spawning task's high priority, spawnDetached does not and
            // gets medium, and an explicit priority overrides inheritance.
            auto regular = spawn(priorityOfNewTask);
            auto detached = spawnDetached(priorityOfNewTask);
            auto low = spawn(priorityOfNewTask, {.priority = TaskPriority::low});
            Seen result{currentPriority(), {}, {}, {}};
            result.regular = co_await regular.value();
            result.detached = co_await detached.value();
            result.explicitLow = co_await low.value();
            co_return result;
        },
        {.priority = TaskPriority::high}));
    EXPECT_EQ(seen.own, TaskPriority::high);
    EXPECT_EQ(seen.regular, TaskPriority::high);
    EXPECT_EQ(seen.detached, TaskPriority::medium);
    EXPECT_EQ(seen.explicitLow, TaskPriority::low);
}

// Cancellation does not stop the task: it is cancelled while waiting at the gate, still runs to
// its end, sees isCancelled() true, and catches the CancellationError from checkCancellation(),
// whose description is "CancellationError()".
TEST(Spawn, CancellationIsARequestTheTaskObserves) {
    testing::Gate gate;
    auto handle = spawn([&gate]() -> Task<std::string> {
        co_await gate.wait();
        std::string seen = isCancelled() ? "cancelled" : "running";
        try {
            checkCancellation();
        } catch (const CancellationError& error) {
            seen += " " + error.description();
        }
        co_return seen;
    });
    EXPECT_FALSE(handle.isCancelled());
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    gate.open();
    EXPECT_EQ(syncWait([handle]() -> Task<std::string> { co_return co_await handle.value(); }),
              "cancelled CancellationError()");
    // Outside any task nothing is cancelled.
    EXPECT_FALSE(isCancelled());
}

TEST(Spawn, DroppingEveryHandleLeavesTheTaskRunning) {
    // With no handle kept, the finished gate is the only way to wait for the task; `ran` is atomic
    // since the task may set it on another thread.
    testing::Gate gate, finished;
    std::atomic<bool> ran{false};
    // The returned handle is discarded at once, yet the task still runs once the gate opens.
    spawn([&]() -> Task<void> {
        co_await gate.wait();
        ran = true;
        finished.open();
    });
    gate.open();
    syncWait([&finished]() -> Task<void> { co_await finished.wait(); });
    EXPECT_TRUE(ran);
}

// spawn only queues the task on the manual executor; nothing runs until runUntilIdle, which runs
// the task up to its wait at the gate.
TEST(Spawn, TasksOnTheManualExecutorRunOnlyWhenItRuns) {
    ManualExecutor executor;
    std::vector<std::string> steps;
    testing::Gate gate;
    auto handle = spawn(
        [&]() -> Task<void> {
            steps.push_back("started");
            co_await gate.wait();
            steps.push_back("resumed");
        },
        {.executor = &executor});
    EXPECT_TRUE(steps.empty());
    executor.runUntilIdle();
    EXPECT_EQ(steps, std::vector<std::string>{"started"});

    gate.open();  // schedules the task; never runs it here
    EXPECT_EQ(steps, std::vector<std::string>{"started"});
    // Opening the gate only queued the resumption, so this run finds exactly one piece of work and
    // ends the task.
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "resumed"}));
    EXPECT_TRUE(handle.isDone());
}

TEST(Spawn, TasksBoundToTheMainExecutorRunOnTheMainThread) {
    auto onMain = [] { return MainExecutor::isMainThread(); };
    // The result records where each step ran: the outer task on the pool, the bound task on the
    // main thread, then after each switchTo on the executor switched to; hence false, true, true,
    // false.
    auto result = syncWait([onMain]() -> Task<std::vector<bool>> {
        std::vector<bool> seen{onMain()};  // on the pool
        auto bound = spawn([onMain]() -> Task<bool> { co_return onMain(); },
                           {.executor = &MainExecutor::shared()});
        seen.push_back(co_await bound.value());
        co_await switchTo(MainExecutor::shared());
        seen.push_back(onMain());
        co_await switchTo(ThreadPool::shared());
        seen.push_back(onMain());
        co_return seen;
    });
    EXPECT_EQ(result, (std::vector<bool>{false, true, true, false}));
}

// Cancelled before the executor first runs, the task enters withCancellationHandler already
// cancelled, so the handler runs first, and the operation then runs anyway.
TEST(Cancellation, HandlerRunsAtOnceWhenAlreadyCancelledBeforeTheOperation) {
    ManualExecutor executor;
    std::vector<std::string> steps;
    auto handle = spawn(
        [&steps]() -> Task<void> {
            auto operation = [](std::vector<std::string>& s) -> Task<void> {
                s.push_back("operation");
                co_return;
            };
            co_await withCancellationHandler(operation(steps),
                                             [&steps] { steps.push_back("handler"); });
        },
        {.executor = &executor});
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(steps, (std::vector<std::string>{"handler", "operation"}));
}

// Cancelling while the operation waits runs the handler synchronously inside cancel(), on the
// cancelling thread; a second cancel() does not run it again, and the operation still finishes
// once released.
TEST(Cancellation, HandlerRunsOnTheCancellingThreadWhileTheOperationWaits) {
    testing::Gate started, release;
    std::atomic<int> handlerRuns{0};
    std::thread::id handlerThread;
    auto handle = spawn([&]() -> Task<bool> {
        auto operation = [](testing::Gate& started, testing::Gate& release) -> Task<void> {
            started.open();
            co_await release.wait();
        };
        co_await withCancellationHandler(operation(started, release), [&] {
            handlerThread = std::this_thread::get_id();
            ++handlerRuns;
        });
        co_return isCancelled();
    });
    // Blocks until the operation has started, so the cancel below comes while it waits at the
    // release gate.
    syncWait([&started]() -> Task<void> { co_await started.wait(); });
    EXPECT_EQ(handlerRuns, 0);
    handle.cancel();
    EXPECT_EQ(handlerRuns, 1);  // ran inside cancel(), on this thread
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    handle.cancel();
    release.open();
    EXPECT_TRUE(syncWait(handle));
    EXPECT_EQ(handlerRuns, 1);
}

}  // namespace
}  // namespace platform
