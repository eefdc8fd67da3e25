/*
 * Tests a one-shot meeting point that joins a single waiting coroutine with a single outcome: a
 * string value or a Refused failure, or an int or void value. The waiter obtains its continuation
 * through withContinuation and hands it to the proxy, and producers supply the outcome with
 * resumeReturning, resumeThrowing, resumeWithResult or resume. The tests check the three state
 * flags as waiter and outcome arrive in either order, and that only the first outcome counts. They
 * also check that extra waiters and a destroyed proxy fail with ContinuationProxyError, and that
 * resuming only schedules the waiter. A ManualExecutor makes the ordering deterministic; the last
 * test races producers on threads instead.
 */
#include "Corvalo/ContinuationProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/values/Error.h"
#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/SyncWait.h"

namespace corvalo {
namespace {

using platform::Continuation;
using platform::Task;

// A failure type carrying an integer, so the tests can tell which outcome reached the waiter.
struct Refused : platform::Error {
    explicit Refused(int reason) : reason(reason) {}
    std::string description() const override { return "Refused." + std::to_string(reason); }
    int reason;
};

using Proxy = ContinuationProxy<std::string, Refused>;

// Attaches a waiter to the proxy and returns what it receives, as text. The waiter holds no
// reference of its own: the tests keep the proxy alive, or destroy it on purpose.
Task<std::string> waitOn(Proxy* proxy) {
    auto attach = [proxy](Continuation<std::string> waiter) { proxy->attachContinuation(waiter); };
    // Maps each outcome to distinct text: a value, a Refused reason, or the proxy error's own
    // description.
    try {
        std::string value;
        value = co_await platform::withContinuation<std::string>(std::move(attach));
        co_return "value " + value;
    } catch (const Refused& refused) {
        co_return "refused " + std::to_string(refused.reason);
    } catch (const ContinuationProxyError& error) {
        co_return error.description();
    }
}

struct Flags {
    bool completed, needsContinuation, needsResult;
    friend bool operator==(const Flags&, const Flags&) = default;
};

Flags flagsOf(const Proxy& proxy) {
    return {proxy.isCompleted(), proxy.needsContinuation(), proxy.needsResult()};
}

TEST(ContinuationProxy, ReachesEachStateFromBothArrivalOrders) {
    platform::ManualExecutor executor;
    // Both arrival orders must end in the same completed state; only the intermediate flags
    // differ.
    for (bool outcomeFirst : {true, false}) {
        SCOPED_TRACE(outcomeFirst ? "outcome first" : "waiter first");
        auto proxy = std::make_shared<Proxy>();
        EXPECT_EQ(flagsOf(*proxy), (Flags{false, true, true}));

        std::optional<platform::JoinHandle<std::string>> waiter;
        if (outcomeFirst) {
            proxy->resumeReturning("early");
            // An outcome that arrives with no waiter is held. The result is no longer needed, but
            // the proxy does not count as completed until a waiter takes the outcome.
            EXPECT_EQ(flagsOf(*proxy), (Flags{false, true, false}));
        }
        waiter = platform::spawn(waitOn(proxy.get()), {.executor = &executor});
        // Runs the waiter up to its attach call; without this the proxy would not hold a
        // continuation yet.
        executor.runUntilIdle();
        if (!outcomeFirst) {
            EXPECT_EQ(flagsOf(*proxy), (Flags{false, false, true}));
            EXPECT_FALSE(waiter->isDone());
            proxy->resumeReturning("late");
        }
        EXPECT_EQ(flagsOf(*proxy), (Flags{true, false, false}));
        // A later outcome is dropped; the first one stands.
        proxy->resumeThrowing(Refused{1});
        executor.runUntilIdle();
        EXPECT_EQ(platform::syncWait(*waiter), outcomeFirst ? "value early" : "value late");
        EXPECT_EQ(flagsOf(*proxy), (Flags{true, false, false}));
    }
}

// The waiter catches Refused by type and reads reason 7, whether the failure was sent through
// resumeThrowing or as a failure Outcome.
TEST(ContinuationProxy, AFailureReachesTheWaiterAsTheVeryErrorValue) {
    for (bool outcomeFirst : {true, false}) {
        auto proxy = std::make_shared<Proxy>();
        if (outcomeFirst) proxy->resumeThrowing(Refused{7});
        auto waiter = platform::spawn(waitOn(proxy.get()));
        if (!outcomeFirst) proxy->resumeWithResult(Proxy::Outcome::failure(Refused{7}));
        EXPECT_EQ(platform::syncWait(waiter), "refused 7");
    }
}

TEST(ContinuationProxy, ResumingTheWaiterOnlySchedulesIt) {
    platform::ManualExecutor executor;
    auto proxy = std::make_shared<Proxy>();
    auto waiter = platform::spawn(waitOn(proxy.get()), {.executor = &executor});
    executor.runUntilIdle();
    proxy->resumeReturning("x");
    EXPECT_TRUE(proxy->isCompleted());
    EXPECT_FALSE(waiter.isDone());  // not run on the producer's thread
    // Draining the executor runs exactly one job, the resumed waiter.
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_TRUE(waiter.isDone());
}

TEST(ContinuationProxy, TheSameContinuationAttachedAgainIsIgnored) {
    auto proxy = std::make_shared<ContinuationProxy<int, Refused>>();
    std::vector<Continuation<int>> attached;
    // The continuation is kept in attached so it can be offered again after completion.
    auto waiter = platform::spawn([proxy, &attached]() -> Task<int> {
        // Reported twice before the outcome, as a repeated notification would.
        auto attachTwice = [proxy, &attached](Continuation<int> c) {
            attached.push_back(c);
            proxy->attachContinuation(c);
            proxy->attachContinuation(c);
            proxy->resumeReturning(4);
        };
        int value = 0;
        value = co_await platform::withContinuation<int>(std::move(attachTwice));
        co_return value;
    });
    EXPECT_EQ(platform::syncWait(waiter), 4);
    // Once more after completion: still nothing, in particular no second resumption.
    proxy->attachContinuation(attached.front());
    EXPECT_TRUE(proxy->isCompleted());
}

TEST(ContinuationProxy, OtherWaitersFailAtOnceWithAClearError) {
    auto proxy = std::make_shared<Proxy>();
    platform::ManualExecutor executor;
    auto first = platform::spawn(waitOn(proxy.get()), {.executor = &executor});
    executor.runUntilIdle();
    // A second waiter while the first is attached: refused, and the first keeps its place.
    EXPECT_EQ(platform::syncWait(waitOn(proxy.get())),
              "ContinuationProxyError.anotherWaiterAttached");
    // Awaited directly with syncWait, the second waiter came back with its error at once. The
    // refused attach left the first waiter's state as it was: attached and still needing a result.
    EXPECT_EQ(flagsOf(*proxy), (Flags{false, false, true}));

    proxy->resumeReturning("for the first");
    executor.runUntilIdle();
    EXPECT_EQ(platform::syncWait(first), "value for the first");
    // A late waiter after completion.
    EXPECT_EQ(platform::syncWait(waitOn(proxy.get())), "ContinuationProxyError.alreadyCompleted");
}

TEST(ContinuationProxy, AWaiterWhoseProxyIsDestroyedFailsAtOnce) {
    platform::ManualExecutor executor;
    auto proxy = std::make_shared<Proxy>();
    auto waiter = platform::spawn(waitOn(proxy.get()), {.executor = &executor});
    executor.runUntilIdle();
    // The test holds the only reference, so reset destroys the proxy. The second drain then runs
    // the waiter the proxy resumed with its error.
    proxy.reset();
    executor.runUntilIdle();
    EXPECT_EQ(platform::syncWait(waiter), "ContinuationProxyError.proxyDestroyed");
}

TEST(ContinuationProxy, EmptySuccessResumesLikeReturningTheEmptyValue) {
    // The void form has two ways to succeed, a plain resume and a success Outcome, and both must
    // let the awaited call return.
    for (bool plainResume : {true, false}) {
        auto proxy = std::make_shared<ContinuationProxy<void, Refused>>();
        auto waiter = platform::spawn([proxy]() -> Task<bool> {
            auto attach = [proxy](Continuation<void> c) { proxy->attachContinuation(c); };
            co_await platform::withContinuation<void>(std::move(attach));
            co_return true;
        });
        if (plainResume) {
            proxy->resume();
        } else {
            proxy->resumeWithResult(ContinuationProxy<void, Refused>::Outcome::success());
        }
        EXPECT_TRUE(platform::syncWait(waiter));
    }
}

TEST(ContinuationProxy, RacingWaitersAndProducersOnManyThreadsResumeExactlyOnce) {
    // Each round races a returning producer against a throwing one while the waiter may attach at
    // any moment; whichever outcome comes first wins.
    constexpr int kRounds = 300;
    std::atomic<int> resumptions{0};
    for (int round = 0; round < kRounds; ++round) {
        auto proxy = std::make_shared<ContinuationProxy<int, Refused>>();
        auto waiter = platform::spawn([proxy, &resumptions]() -> Task<int> {
            auto attach = [proxy](Continuation<int> c) { proxy->attachContinuation(c); };
            int value = 0;
            try {
                value = co_await platform::withContinuation<int>(std::move(attach));
            } catch (const Refused& refused) {
                value = refused.reason;
            }
            ++resumptions;
            co_return value;
        });
        std::thread producerA{[proxy] { proxy->resumeReturning(1); }};
        std::thread producerB{[proxy] { proxy->resumeThrowing(Refused{2}); }};
        producerA.join();
        producerB.join();
        int value = platform::syncWait(waiter);
        EXPECT_TRUE(value == 1 || value == 2) << value;
        EXPECT_TRUE(proxy->isCompleted());
    }
    // A total equal to the round count means every round resumed its waiter exactly once, with
    // none lost or duplicated.
    EXPECT_EQ(resumptions, kRounds);
}

}  // namespace
}  // namespace corvalo
