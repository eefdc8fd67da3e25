#include "Corvalo/TimeoutTask.h"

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
#include "platform/tasks/Sleep.h"
#include "platform/tasks/SyncWait.h"

namespace corvalo {
namespace {

using namespace std::chrono_literals;
using platform::Task;
using platform::testing::Gate;

using FetchError = testing::OperationError;

using Fetch = TimeoutTask<int, FetchError>;

constexpr auto patience = 10s;

using testing::outcomeOf;

Task<void> passGate(std::shared_ptr<Gate> gate) { co_await gate->wait(); }

// An operation that sees its cancellation requested but goes on until its gate opens.
struct StubbornOperation {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<bool>> cancelSeen = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    auto operation() const {
        return [gate = gate, cancelSeen = cancelSeen, ended = ended]() -> Task<int> {
            auto onCancel = [cancelSeen]() noexcept { *cancelSeen = true; };
            Task<void> pass = passGate(gate);
            co_await platform::withCancellationHandler(std::move(pass), std::move(onCancel));
            *ended = true;
            co_return 99;
        };
    }

    bool awaitCancelSeen() const {
        auto deadline = std::chrono::steady_clock::now() + patience;
        while (!*cancelSeen && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        return *cancelSeen;
    }
};

TEST(TimeoutTask, OutcomesOfOperationsThatEndOrHonourCancellation) {
    // Honours cancellation by ending with a failure of its own, which a time-out outranks.
    auto sleeper = []() -> Task<int> {
        try {
            co_await platform::sleepFor(1h);
        } catch (const platform::CancellationError&) {
            throw FetchError{"operationCancelled"};
        }
        co_return 1;
    };
    auto five = []() -> Task<int> { co_return 5; };
    auto failing = []() -> Task<int> {
        throw FetchError{"notFound"};
        co_return 0;
    };
    struct Case {
        const char* name;
        std::chrono::nanoseconds timeout;
        std::function<Task<int>()> operation;
        std::string expected;
    };
    // A limit of an hour that the tests outlive shows that the task does not wait for it.
    const Case cases[] = {
        {"value before the limit", 1h, five, "5"},
        {"failure before the limit", 1h, failing, "OperationError.notFound"},
        {"limit passes first", 5ms, sleeper, "OperationError.timedOut"},
        {"zero limit", 0ns, sleeper, "OperationError.timedOut"},
        {"negative limit", -1s, sleeper, "OperationError.timedOut"},
        {"unbounded limit", std::chrono::nanoseconds::max(), five, "5"},
    };
    for (const Case& c : cases) {
        for (bool waits : {true, false}) {
            SCOPED_TRACE(std::string{c.name} + (waits ? ", child race" : ", proxy race"));
            Fetch task{std::nullopt, c.timeout, waits, c.operation};
            EXPECT_EQ(outcomeOf(task), c.expected);
            Fetch detached =
                Fetch::detached(platform::TaskPriority::low, c.timeout, waits, c.operation);
            EXPECT_EQ(outcomeOf(detached), c.expected);
        }
    }
}

TEST(TimeoutTask, ChildRaceReportsTheTimeOutOnlyOnceTheOperationHasEnded) {
    StubbornOperation stubborn;
    Fetch task{std::nullopt, 1ms, true, stubborn.operation()};
    ASSERT_TRUE(stubborn.awaitCancelSeen());
    // The time-out has cancelled the operation, which still runs: so does the race.
    EXPECT_FALSE(task.underlyingTask().underlyingTask().isDone());
    stubborn.gate->open();
    EXPECT_EQ(outcomeOf(task), "OperationError.timedOut");
    EXPECT_TRUE(*stubborn.ended);
}

TEST(TimeoutTask, ProxyRaceReportsTheTimeOutAtOnceAndDropsTheLateValue) {
    StubbornOperation stubborn;
    Fetch task{std::nullopt, 1ms, false, stubborn.operation()};
    EXPECT_EQ(outcomeOf(task), "OperationError.timedOut");
    EXPECT_FALSE(*stubborn.ended);
    EXPECT_TRUE(stubborn.awaitCancelSeen());
    // The operation's value comes too late to change anything.
    stubborn.gate->open();
    while (!*stubborn.ended) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(outcomeOf(task), "OperationError.timedOut");
}

TEST(TimeoutTask, CancellingTheTaskEndsTheRaceAsEachStrategySays) {
    // Proxy race: the wait ends at once with cancelled, and the operation is asked to stop.
    StubbornOperation proxied;
    Fetch proxyRace{std::nullopt, 1h, false, proxied.operation()};
    proxyRace.cancel();
    EXPECT_TRUE(proxyRace.isCancelled());
    EXPECT_EQ(outcomeOf(proxyRace), "OperationError.cancelled");
    EXPECT_TRUE(proxied.awaitCancelSeen());
    EXPECT_FALSE(*proxied.ended);
    proxied.gate->open();

    // Child race: the race waits for the operation to end; the first child to finish decides,
    // the cancelled timer (timedOut) or, when it had not started yet, the operation.
    StubbornOperation child;
    Fetch childRace{std::nullopt, 1h, true, child.operation()};
    childRace.cancel();
    ASSERT_TRUE(child.awaitCancelSeen());
    EXPECT_FALSE(childRace.underlyingTask().underlyingTask().isDone());
    child.gate->open();
    auto outcome = outcomeOf(childRace);
    EXPECT_TRUE(outcome == "OperationError.timedOut" || outcome == "99") << outcome;
    EXPECT_TRUE(*child.ended);

    while (!*proxied.ended) std::this_thread::sleep_for(1ms);
}

TEST(TimeoutTask, CopiesShareOneTaskWhoseOutcomeEveryReaderSees) {
    auto seven = []() -> Task<int> { co_return 7; };
    Fetch first{std::nullopt, 1h, false, seven};
    Fetch copy = first;
    Fetch second{std::nullopt, 1h, false, seven};
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::hash<Fetch>{}(first), std::hash<Fetch>{}(copy));
    EXPECT_EQ(std::hash<Fetch>{}(first),
              (std::hash<ETask<int, FetchError>>{}(first.underlyingTask())));
    EXPECT_EQ((std::unordered_set<Fetch>{first, copy, second}.size()), 2u);

    auto failing = []() -> Task<int> {
        throw FetchError{"gone"};
        co_return 0;
    };
    Fetch failed{std::nullopt, 1h, true, failing};
    auto reader = [first, failed]() -> Task<std::string> {
        std::string seen;
        int value = 0;
        value = co_await first.value();
        seen += std::to_string(value);
        try {
            co_await failed.value();
        } catch (const FetchError& error) {
            seen += " " + error.name;
        }
        co_return seen;
    };
    auto a = platform::spawn(reader);
    auto b = platform::spawn(reader);
    EXPECT_EQ(platform::syncWait(a), "7 gone");
    EXPECT_EQ(platform::syncWait(b), "7 gone");
    EXPECT_EQ(outcomeOf(second), "7");
}

TEST(TimeoutTask, AnOperationWithoutAValueEndsOrTimesOutAlike) {
    auto done = []() -> Task<void> { co_return; };
    auto endless = []() -> Task<void> { co_await platform::sleepFor(1h); };
    for (bool waits : {true, false}) {
        TimeoutTask<void, FetchError> quick{std::nullopt, 1h, waits, done};
        EXPECT_TRUE(platform::syncWait(quick.result()).isSuccess());
        TimeoutTask<void, FetchError> slow{std::nullopt, 1ms, waits, endless};
        auto outcome = platform::syncWait(slow.result());
        ASSERT_TRUE(outcome.isFailure());
        EXPECT_EQ(outcome.error(), FetchError::timedOut());
    }
}

}  // namespace
}  // namespace corvalo
