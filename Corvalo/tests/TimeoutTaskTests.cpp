#include "Corvalo/TimeoutTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "TaskTesting.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/Sleep.h"
#include "platform/testing/Gate.h"
#include "platform/testing/SyncWaitWithin.h"

namespace corvalo {
namespace {

using namespace std::chrono_literals;
using platform::Task;
using platform::testing::Gate;
using platform::testing::syncWaitWithin;

using FetchError = testing::OperationError;

using Fetch = TimeoutTask<int, FetchError>;

using testing::outcomeOf;

Task<void> passGate(std::shared_ptr<Gate> gate) { co_await gate->wait(); }

// An operation that sees its cancellation requested but goes on until its gate opens. Each
// step it reaches opens a gate of its own, which a test waits for.
struct StubbornOperation {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<Gate> cancelSeen = std::make_shared<Gate>();
    std::shared_ptr<Gate> ended = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<bool>> hasEnded = std::make_shared<std::atomic<bool>>(false);

    auto operation() const {
        return [gate = gate, cancelSeen = cancelSeen, ended = ended,
                hasEnded = hasEnded]() -> Task<int> {
            auto onCancel = [cancelSeen]() noexcept { cancelSeen->open(); };
            Task<void> pass = passGate(gate);
            co_await platform::withCancellationHandler(std::move(pass), std::move(onCancel));
            *hasEnded = true;
            ended->open();
            co_return 99;
        };
    }

    // Waits, up to the tests' patience, until the operation has seen its cancellation; throws
    // DeadlinePassed otherwise.
    void awaitCancelSeen() const {
        syncWaitWithin(passGate(cancelSeen), "the operation's cancellation");
    }
    void awaitEnd() const { syncWaitWithin(passGate(ended), "the operation"); }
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
    stubborn.awaitCancelSeen();
    // The time-out has cancelled the operation, which still runs: so does the race.
    EXPECT_FALSE(task.underlyingTask().underlyingTask().isDone());
    stubborn.gate->open();
    EXPECT_EQ(outcomeOf(task), "OperationError.timedOut");
    EXPECT_TRUE(*stubborn.hasEnded);
}

TEST(TimeoutTask, ProxyRaceReportsTheTimeOutAtOnceAndDropsTheLateValue) {
    StubbornOperation stubborn;
    Fetch task{std::nullopt, 1ms, false, stubborn.operation()};
    EXPECT_EQ(outcomeOf(task), "OperationError.timedOut");
    EXPECT_FALSE(*stubborn.hasEnded);
    stubborn.awaitCancelSeen();
    // The operation's value comes too late to change anything.
    stubborn.gate->open();
    stubborn.awaitEnd();
    EXPECT_EQ(outcomeOf(task), "OperationError.timedOut");
}

TEST(TimeoutTask, CancellingTheTaskEndsTheRaceAsEachStrategySays) {
    // Proxy race: the wait ends at once with cancelled, and the operation is asked to stop.
    StubbornOperation proxied;
    Fetch proxyRace{std::nullopt, 1h, false, proxied.operation()};
    proxyRace.cancel();
    EXPECT_TRUE(proxyRace.isCancelled());
    EXPECT_EQ(outcomeOf(proxyRace), "OperationError.cancelled");
    proxied.awaitCancelSeen();
    EXPECT_FALSE(*proxied.hasEnded);
    proxied.gate->open();

    // Child race: the race waits for the operation to end; the first child to finish decides,
    // the cancelled timer (timedOut) or, when it had not started yet, the operation.
    StubbornOperation child;
    Fetch childRace{std::nullopt, 1h, true, child.operation()};
    childRace.cancel();
    child.awaitCancelSeen();
    EXPECT_FALSE(childRace.underlyingTask().underlyingTask().isDone());
    child.gate->open();
    auto outcome = outcomeOf(childRace);
    EXPECT_TRUE(outcome == "OperationError.timedOut" || outcome == "99") << outcome;
    EXPECT_TRUE(*child.hasEnded);

    proxied.awaitEnd();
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
    EXPECT_EQ(syncWaitWithin(a, "the first reader"), "7 gone");
    EXPECT_EQ(syncWaitWithin(b, "the second reader"), "7 gone");
    EXPECT_EQ(outcomeOf(second), "7");
}

TEST(TimeoutTask, AnOperationWithoutAValueEndsOrTimesOutAlike) {
    auto done = []() -> Task<void> { co_return; };
    auto endless = []() -> Task<void> { co_await platform::sleepFor(1h); };
    for (bool waits : {true, false}) {
        TimeoutTask<void, FetchError> quick{std::nullopt, 1h, waits, done};
        EXPECT_TRUE(syncWaitWithin(quick.result(), "the quick task").isSuccess());
        TimeoutTask<void, FetchError> slow{std::nullopt, 1ms, waits, endless};
        auto outcome = syncWaitWithin(slow.result(), "the slow task");
        ASSERT_TRUE(outcome.isFailure());
        EXPECT_EQ(outcome.error(), FetchError::timedOut());
    }
}

}  // namespace
}  // namespace corvalo
