#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tasks/Continuation.h"
#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/SyncWait.h"

namespace platform {
namespace {

// Awaits a continuation that another thread resumes as `resume` says; the outcome as text.
template <class Resume>
std::string awaitResumedFromAnotherThread(Resume resume) {
    return syncWait([resume]() -> Task<std::string> {
        auto handOver = std::make_shared<std::promise<Continuation<int>>>();
        std::thread resumer{[resume, handOver] { resume(handOver->get_future().get()); }};
        std::string outcome;
        try {
            int value = 0;
            value = co_await withContinuation<int>([&handOver](Continuation<int> c) {
                // The frame may be gone as soon as the other thread has the continuation.
                auto keep = handOver;
                keep->set_value(std::move(c));
            });
            outcome = "value " + std::to_string(value);
        } catch (const std::exception& error) {
            outcome = std::string{"error "} + error.what();
        }
        resumer.join();
        co_return outcome;
    });
}

TEST(Continuation, DeliversTheFirstOutcomeFromAnyThread) {
    EXPECT_EQ(awaitResumedFromAnotherThread([](const Continuation<int>& c) { c.resume(42); }),
              "value 42");
    EXPECT_EQ(awaitResumedFromAnotherThread([](const Continuation<int>& c) {
                  c.resumeThrowing(std::make_exception_ptr(std::runtime_error("no")));
                  c.resume(1);
              }),
              "error no");
    EXPECT_EQ(awaitResumedFromAnotherThread([](const Continuation<int>& c) {
                  c.resume(7);
                  c.resumeThrowing(std::make_exception_ptr(std::runtime_error("late")));
              }),
              "value 7");
}

TEST(Continuation, ResumingSchedulesTheWaiterAndNeverRunsItInline) {
    ManualExecutor executor;
    std::vector<std::string> steps;
    std::optional<Continuation<void>> stored;
    spawn(
        [&]() -> Task<void> {
            // Resumed while still suspending: goes through the executor all the same.
            co_await withContinuation<void>([](Continuation<void> c) { c.resume(); });
            steps.push_back("first");
            co_await withContinuation<void>([&](Continuation<void> c) { stored = c; });
            steps.push_back("second");
        },
        {.executor = &executor});

    ASSERT_TRUE(executor.runOne());  // starts and suspends at once
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(executor.pendingCount(), 1u);
    executor.runUntilIdle();
    ASSERT_TRUE(stored);
    EXPECT_EQ(steps, std::vector<std::string>{"first"});

    stored->resume();
    EXPECT_EQ(steps, std::vector<std::string>{"first"});
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second"}));
}

TEST(Continuation, AWaiterNobodyCanResumeFailsInsteadOfHanging) {
    // Dropped inside the body, and dropped later by its keeper.
    auto dropped = [](bool keep) {
        return syncWait([keep]() -> Task<std::string> {
            auto keeper = std::make_shared<std::optional<Continuation<void>>>();
            std::thread dropper;
            try {
                co_await withContinuation<void>([&](Continuation<void> c) {
                    if (keep) {
                        // `c` lives until the body returns, so the other thread's drop
                        // cannot resume the task while `dropper` is being assigned.
                        *keeper = c;
                        dropper = std::thread{[keeper] { keeper->reset(); }};
                    }
                });
            } catch (const ContinuationDroppedError&) {
                if (dropper.joinable()) dropper.join();
                co_return "dropped";
            }
            co_return "resumed";
        });
    };
    EXPECT_EQ(dropped(false), "dropped");
    EXPECT_EQ(dropped(true), "dropped");
}

TEST(Continuation, ABodyThatThrowsFailsTheAwait) {
    auto outcome = syncWait([]() -> Task<std::string> {
        try {
            co_await withContinuation<int>(
                [](Continuation<int>) { throw std::runtime_error("body failed"); });
        } catch (const std::runtime_error& error) {
            co_return error.what();
        }
        co_return "no error";
    });
    EXPECT_EQ(outcome, "body failed");
}

TEST(Continuation, CopiesShareTheIdentityOfOneSuspension) {
    std::vector<Continuation<void>> seen;
    syncWait([&]() -> Task<void> {
        co_await withContinuation<void>([&](Continuation<void> c) {
            seen.push_back(c);
            seen.push_back(c);
            c.resume();
        });
        co_await withContinuation<void>([&](Continuation<void> c) {
            seen.push_back(c);
            c.resume();
        });
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[0], seen[2]);
}

}  // namespace
}  // namespace platform
