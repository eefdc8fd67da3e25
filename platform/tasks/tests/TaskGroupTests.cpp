/*
 * Checks withThrowingTaskGroup from four sides: results leave next() in the order the children
 * finish, with an empty optional once all are read; the group waits for every child even when its
 * body returns early; a throwing child cancels its siblings, and the group rethrows only after
 * they end; and cancelling the enclosing task reaches the children, which take that task's
 * priority. Gates fix the order in which children go on, and syncWait drives each scenario to its
 * end from the test thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/Gate.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/SyncWait.h"
#include "platform/tasks/TaskGroup.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(TaskGroup, ResultsComeInTheOrderChildrenFinish) {
    auto order = syncWait([]() -> Task<std::vector<int>> {
        co_return co_await withThrowingTaskGroup<int>(
            [](ThrowingTaskGroup<int>& group) -> Task<std::vector<int>> {
                // One gate per child, so the test alone decides when each child may finish; every
                // child holds a copy of the pointer, which keeps the gates alive for as long as
                // any child may wait on them.
                auto gates = std::make_shared<std::vector<testing::Gate>>(3);
                for (int i = 0; i < 3; ++i) {
                    group.addTask([gates, i]() -> Task<int> {
                        co_await (*gates)[i].wait();
                        co_return i;
                    });
                }
                std::vector<int> seen;
                // Each gate is opened and its result awaited before the next gate opens, so at
                // most one finished child is unread at a time. The values seen therefore follow
                // the opening order: 1, then 2, then 0.
                for (int i : {1, 2, 0}) {
                    (*gates)[i].open();
                    std::optional<int> next;
                    next = co_await group.next();
                    seen.push_back(next.value_or(-1));
                }
                // With all three results taken, next() gives an empty optional, recorded as -1;
                // this is the trailing -1 in the expected vector.
                std::optional<int> none;
                none = co_await group.next();
                seen.push_back(none.value_or(-1));
                co_return seen;
            });
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, -1}));
}

TEST(TaskGroup, BodyReturningStillWaitsForEveryChild) {
    // Atomic since the five children may increment it from different threads.
    auto finished = std::make_shared<std::atomic<int>>(0);
    syncWait([finished]() -> Task<void> {
        auto body = [finished](ThrowingTaskGroup<void>& group) -> Task<void> {
            for (int i = 0; i < 5; ++i) {
                group.addTask([finished]() -> Task<void> {
                    co_await sleepFor(5ms);
                    ++*finished;
                });
            }
            co_return;  // leaves every child running
        };
        co_await withThrowingTaskGroup<void>(std::move(body));
    });
    // This holds only if the group waited for all five sleeping children after the body returned;
    // otherwise syncWait could come back while some were still asleep.
    EXPECT_EQ(*finished, 5);
}

TEST(TaskGroup, AFailingChildCancelsTheOthersAndTheGroupWaitsForThemBeforeFailing) {
    // A mutex guards the lines because the cancelled children and the outer task may add to them
    // from different threads.
    struct Log {
        std::mutex mutex;
        std::vector<std::string> lines;
        void add(std::string line) {
            std::lock_guard guard{mutex};
            lines.push_back(std::move(line));
        }
    };
    auto log = std::make_shared<Log>();
    auto outcome = syncWait([log]() -> Task<std::string> {
        auto body = [log](ThrowingTaskGroup<int>& group) -> Task<int> {
            for (int i = 0; i < 3; ++i) {
                group.addTask([log]() -> Task<int> {
                    try {
                        // An hour-long sleep never ends by itself here, so the only way out is the
                        // CancellationError it throws once the group cancels it; it is logged and
                        // rethrown.
                        co_await sleepFor(1h);
                    } catch (const CancellationError&) {
                        log->add("sleeper cancelled");
                        throw;
                    }
                    co_return 0;
                });
            }
            // Fails at once, so that the group cancels the three sleepers. The unreachable
            // co_return only makes the lambda a coroutine.
            group.addTask([]() -> Task<int> {
                throw std::runtime_error("child failed");
                co_return 1;
            });
            int sum = 0;
            for (;;) {
                std::optional<int> value;
                value = co_await group.next();
                if (!value) break;
                sum += *value;
            }
            co_return sum;
        };
        // The child's runtime_error comes out of the group itself, and "group failed" is logged
        // after it.
        try {
            co_await withThrowingTaskGroup<int>(std::move(body));
        } catch (const std::runtime_error& error) {
            log->add("group failed");
            co_return error.what();
        }
        co_return "no failure";
    });
    EXPECT_EQ(outcome, "child failed");
    std::lock_guard guard{log->mutex};
    // All three cancellations come before "group failed", which shows that the group waited for
    // the cancelled children before it rethrew.
    EXPECT_EQ(log->lines, (std::vector<std::string>{"sleeper cancelled", "sleeper cancelled",
                                                    "sleeper cancelled", "group failed"}));
}

TEST(TaskGroup, CancellingTheTaskCancelsItsGroupsChildren) {
    // The child opens this gate once it is running, so the test cancels only after the child is
    // inside the group and asleep.
    testing::Gate childWaiting;
    auto handle = spawn(
        [&childWaiting]() -> Task<TaskPriority> {
            co_return co_await withThrowingTaskGroup<TaskPriority>(
                [&childWaiting](ThrowingTaskGroup<TaskPriority>& group) -> Task<TaskPriority> {
                    group.addTask([&childWaiting]() -> Task<TaskPriority> {
                        childWaiting.open();
                        co_await sleepFor(1h);
                        co_return currentPriority();
                    });
                    std::optional<TaskPriority> first;
                    first = co_await group.next();
                    co_return first.value();
                });
        },
        {.priority = TaskPriority::high});
    syncWait([&childWaiting]() -> Task<void> { co_await childWaiting.wait(); });
    // The child's hour-long sleep can end only through this cancellation, so the handle's outcome
    // is CancellationError.
    handle.cancel();
    EXPECT_THROW(syncWait(handle), CancellationError);

    // A group opened in a task that is already cancelled starts its children cancelled; they
    // inherit the task's priority.
    auto cancelledFirst = spawn(
        []() -> Task<std::pair<bool, TaskPriority>> {
            // `auto&` accepts the group type that withThrowingTaskGroup passes in. The child
            // reports whether it sees itself cancelled and which priority it has; the expected
            // pair is (true, low).
            co_return co_await withThrowingTaskGroup<std::pair<bool, TaskPriority>>(
                [](auto& group) -> Task<std::pair<bool, TaskPriority>> {
                    group.addTask([]() -> Task<std::pair<bool, TaskPriority>> {
                        co_return std::pair{isCancelled(), currentPriority()};
                    });
                    std::optional<std::pair<bool, TaskPriority>> first;
                    first = co_await group.next();
                    co_return *first;
                });
        },
        {.priority = TaskPriority::low, .executor = &MainExecutor::shared()});
    cancelledFirst.cancel();  // before it runs: the main executor runs only inside syncWait
    EXPECT_EQ(syncWait(cancelledFirst), std::pair(true, TaskPriority::low));
}

}  // namespace
}  // namespace platform
