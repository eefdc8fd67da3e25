#include "Corvalo/ETask.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "platform/values/Error.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/SyncWait.h"

namespace corvalo {
namespace {

using platform::Task;
using platform::TaskPriority;

struct ParseError : platform::Error {
    explicit ParseError(std::string input) : input(std::move(input)) {}
    std::string description() const override { return "ParseError(" + input + ")"; }
    friend bool operator==(const ParseError& a, const ParseError& b) { return a.input == b.input; }
    std::string input;
};

using IntTask = ETask<int, ParseError>;

TEST(ETask, ValueAndResultGiveTheSameOutcomeToEveryRead) {
    IntTask five{[]() -> Task<int> { co_return 5; }};
    IntTask failing{[]() -> Task<int> {
        throw ParseError{"x"};
        co_return 0;
    }};
    auto reads = platform::syncWait([five, failing]() -> Task<std::string> {
        std::string seen;
        int value = 0;
        value = co_await five.value();
        seen += std::to_string(value);
        for (int i = 0; i < 2; ++i) {
            IntTask::Outcome outcome = IntTask::Outcome::success(0);
            outcome = co_await five.result();
            seen += outcome.isSuccess() ? " ok " + std::to_string(outcome.value()) : " failed";
            outcome = co_await failing.result();
            seen += outcome.isFailure() ? " " + outcome.error().description() : " ok";
        }
        try {
            co_await failing.value();
        } catch (const ParseError& error) {
            seen += " threw " + error.input;
        }
        co_return seen;
    });
    EXPECT_EQ(reads, "5 ok 5 ParseError(x) ok 5 ParseError(x) threw x");
}

TEST(ETask, CancellingAnOperationThatIgnoresItStillCompletesNormally) {
    platform::ManualExecutor executor;
    IntTask task{{.executor = &executor}, []() -> Task<int> { co_return 7; }};
    task.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(task.isCancelled());
    auto outcome = platform::syncWait(task.result());
    ASSERT_TRUE(outcome.isSuccess());
    EXPECT_EQ(outcome.value(), 7);
}

TEST(ETask, CopiesAreEqualAndHashAlikeWhileTasksOfTheSameOperationDiffer) {
    auto operation = []() -> Task<int> { co_return 1; };
    IntTask first{operation};
    IntTask copy = first;
    IntTask second{operation};
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::hash<IntTask>{}(first), std::hash<IntTask>{}(copy));
    std::unordered_set<IntTask> set{first, copy, second};
    EXPECT_EQ(set.size(), 2u);
    platform::syncWait(first.result());
    platform::syncWait(second.result());
}

TEST(ETask, PriorityIsTheGivenOneOrInheritedOnlyByRegularTasks) {
    using PriorityTask = ETask<TaskPriority, ParseError>;
    auto own = []() -> Task<TaskPriority> { co_return platform::currentPriority(); };
    auto seen = platform::syncWait(platform::spawn(
        [own]() -> Task<std::vector<TaskPriority>> {
            PriorityTask regular{own};
            PriorityTask detached = PriorityTask::detached(own);
            PriorityTask given{{.priority = TaskPriority::background}, own};
            PriorityTask detachedGiven =
                PriorityTask::detached({.priority = TaskPriority::low}, own);
            std::vector<TaskPriority> priorities;
            for (const auto* task : {&regular, &detached, &given, &detachedGiven}) {
                TaskPriority priority{};
                priority = co_await task->value();
                priorities.push_back(priority);
            }
            co_return priorities;
        },
        {.priority = TaskPriority::high}));
    EXPECT_EQ(seen, (std::vector<TaskPriority>{TaskPriority::high, TaskPriority::medium,
                                               TaskPriority::background, TaskPriority::low}));
}

TEST(ETask, AnOperationBoundToTheMainExecutorRunsOnTheMainThread) {
    ETask<bool, ParseError> task{
        {.executor = &platform::MainExecutor::shared()},
        []() -> Task<bool> { co_return platform::MainExecutor::isMainThread(); }};
    EXPECT_TRUE(platform::syncWait(task.underlyingTask()));
}

TEST(ETaskDeathTest, AnErrorOutsideTheFailureTypeStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            IntTask task{[]() -> Task<int> {
                throw platform::CancellationError{};
                co_return 0;
            }};
            platform::syncWait(task.result());
        },
        "ETask operation failed with an error outside its failure type: CancellationError\\(\\)");
}

}  // namespace
}  // namespace corvalo
