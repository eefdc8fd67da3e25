#include "Corvalo/AsyncCancellableThrowingStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/values/Error.h"
#include "platform/tasks/AsyncSequence.h"
#include "platform/tasks/SyncWait.h"
#include "platform/tasks/TaskErrors.h"
#include "platform/testing/StreamReader.h"

namespace corvalo {
namespace {

using Stream = AsyncCancellableThrowingStream<std::string>;
using Policy = Stream::BufferingPolicy;
using Reader = platform::testing::StreamReader<Stream::Iterator>;
using platform::testing::textError;
using Texts = std::vector<std::string>;

static_assert(platform::AsyncSequence<Stream>);
static_assert(std::is_same_v<platform::AsyncSequenceElement<Stream>, std::string>);

using platform::testing::terminationText;

// What a yield gave, or "threw <error>".
std::string yieldText(const std::function<Stream::YieldResult()>& yield) {
    try {
        return platform::testing::yieldText(yield());
    } catch (...) {
        return "threw " + platform::describe(std::current_exception());
    }
}

// A stream with its producer handle, a reader and a record of what the handlers heard.
struct Fixture {
    explicit Fixture(Policy policy = Policy::unbounded())
        : made(Stream::makeStream(policy, textError("c"))), reader(made.stream.makeIterator()) {}

    void listen(const std::string& who) {
        made.continuation.onTermination([this, who](const Stream::Termination& termination) {
            heard.push_back(who + " " + terminationText(termination));
        });
    }
    std::string yield(const std::string& element) {
        return yieldText([&] { return made.continuation.yield(element); });
    }

    Stream::Made made;
    Reader reader;
    Texts heard;
};

TEST(AsyncCancellableThrowingStream, YieldResultsFollowTheLimitAndAWaitingConsumer) {
    const std::string max = "enqueued(9223372036854775807)";
    struct Case {
        const char* name;
        Policy policy;
        bool consumerWaits;
        Texts yields;
        Texts results;
        Texts answers;  // after a finish
    };
    const std::vector<Case> cases = {
        {"limited(2)",
         Policy::limited(2),
         false,
         {"A", "B", "C"},
         {"enqueued(1)", "enqueued(0)", "dropped(C)"},
         {"A", "B", "none"}},
        // The element goes straight to the consumer and never takes a place in the buffer.
        {"limited(2) waiting",
         Policy::limited(2),
         true,
         {"A", "B", "C", "D"},
         {"enqueued(2)", "enqueued(1)", "enqueued(0)", "dropped(D)"},
         {"A", "B", "C", "none"}},
        {"unbounded", Policy::unbounded(), false, {"A", "B"}, {max, max}, {"A", "B", "none"}},
        {"unbounded waiting", Policy::unbounded(), true, {"A"}, {max}, {"A", "none"}},
        {"limited(0)", Policy::limited(0), false, {"A"}, {"dropped(A)"}, {"none"}},
        {"limited(0) waiting",
         Policy::limited(0),
         true,
         {"A", "B"},
         {"enqueued(0)", "dropped(B)"},
         {"A", "none"}},
        {"limited(-1) waiting", Policy::limited(-1), true, {"A"}, {"enqueued(-1)"}, {"A", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f{c.policy};
        if (c.consumerWaits) f.reader.request();
        Texts results;
        for (const auto& element : c.yields) results.push_back(f.yield(element));
        f.made.continuation.finish();
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(f.reader.drain(), c.answers);
    }
}

TEST(AsyncCancellableThrowingStream, EndsComeAfterTheBufferAndTheFirstEndWins) {
    struct Case {
        const char* name;
        bool consumerWaits;
        Texts yields;
        std::vector<std::exception_ptr> finishes;
        Texts answers;
        Texts heard;
    };
    const std::vector<Case> cases = {
        {"A, B, then x",
         false,
         {"A", "B"},
         {textError("x")},
         {"A", "B", "error x", "none"},
         {"early finished(x)"}},
        // The failure ends the wait and is handed over once more before the end.
        {"x while waiting",
         true,
         {},
         {textError("x")},
         {"error x", "error x", "none"},
         {"early finished(x)"}},
        {"normal, then y", false, {}, {nullptr, textError("y")}, {"none"}, {"early finished"}},
        {"x, then y",
         false,
         {"A"},
         {textError("x"), textError("y")},
         {"A", "error x", "none"},
         {"early finished(x)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.listen("early");
        if (c.consumerWaits) f.reader.request();
        for (const auto& element : c.yields) f.yield(element);
        for (const auto& error : c.finishes) f.made.continuation.finish(error);
        EXPECT_EQ(f.yield("late"), "threw CancellationError()");
        EXPECT_EQ(yieldText([&] {
                      return f.made.continuation.yieldWith(
                          platform::Result<std::string>::failure(textError("z")));
                  }),
                  "terminated");
        EXPECT_EQ(f.reader.drain(), c.answers);
        EXPECT_EQ(f.heard, c.heard);
    }
}

TEST(AsyncCancellableThrowingStream, AFailedYieldFinishesTheStreamWithItsError) {
    Fixture f;
    f.listen("h");
    EXPECT_EQ(yieldText([&] {
                  return f.made.continuation.yieldWith(platform::Result<std::string>::success("A"));
              }),
              "enqueued(9223372036854775807)");
    EXPECT_EQ(yieldText([&] {
                  return f.made.continuation.yieldWith(
                      platform::Result<std::string>::failure(textError("x")));
              }),
              "terminated");
    EXPECT_EQ(f.reader.drain(), (Texts{"A", "error x", "none"}));
    EXPECT_EQ(f.heard, Texts{"h finished(x)"});
}

TEST(AsyncCancellableThrowingStream, HandlersMayCallBackIntoTheStream) {
    Fixture f;
    f.reader.request();
    f.made.continuation.onTermination([&f](const Stream::Termination&) {
        f.heard.push_back("yield " + f.yield("late"));
        f.made.continuation.finish(textError("again"));
        f.heard.push_back("finished again");
    });
    f.made.continuation.finish(textError("x"));
    EXPECT_EQ(f.heard, (Texts{"yield threw CancellationError()", "finished again"}));
    EXPECT_EQ(f.reader.drain(), (Texts{"error x", "error x", "none"}));
}

TEST(AsyncCancellableThrowingStream, ElementsWithoutDataAreYieldedWithoutAnArgument) {
    using Signals = AsyncCancellableThrowingStream<std::monostate>;
    auto made = Signals::makeStream(Signals::BufferingPolicy::limited(1), textError("c"));
    EXPECT_EQ(made.continuation.yield(), Signals::YieldResult::enqueued(0));
    EXPECT_EQ(made.continuation.yield(), Signals::YieldResult::dropped({}));
}

TEST(AsyncCancellableThrowingStream, TheConsumersCancellationFailsItWithTheChosenError) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> cancel;
        Texts answers;
        Texts heard;
    };
    const std::vector<Case> cases = {
        {"task cancelled while waiting",
         [](Fixture& f) {
             f.reader.request();
             f.reader.cancel();
         },
         {"error c", "error c", "none"},
         {"h finished(c)"}},
        // The handler runs at once, but the buffered element still comes first.
        {"task already cancelled, A buffered",
         [](Fixture& f) {
             f.yield("A");
             f.reader.request(true);
         },
         {"A", "error c", "none"},
         {"h finished(c)"}},
        {"cancel() while waiting",
         [](Fixture& f) {
             f.reader.request();
             f.made.stream.cancel();
         },
         {"error c", "error c", "none"},
         {"h finished(c)"}},
        {"cancel(y)",
         [](Fixture& f) { f.made.stream.cancel(textError("y")); },
         {"error y", "none"},
         {"h finished(y)"}},
        {"cancel(none) while waiting",
         [](Fixture& f) {
             f.reader.request();
             f.made.stream.cancel(nullptr);
         },
         {"none", "none"},
         {"h cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.listen("h");
        c.cancel(f);
        EXPECT_EQ(f.heard, c.heard);
        EXPECT_EQ(f.yield("B"), "threw CancellationError()");
        EXPECT_EQ(f.reader.drain(), c.answers);
    }
}

TEST(AsyncCancellableThrowingStream, DroppingTheConsumerSideCancelsOnceAndFreesTheState) {
    Texts heard;
    auto record = [&heard](std::string who) {
        return [&heard, who](const Stream::Termination& termination) {
            heard.push_back(who + " " + terminationText(termination));
        };
    };
    auto element = std::make_shared<int>(0);
    std::weak_ptr<int> watch = element;
    std::optional<Stream::Continuation> producer;
    {
        auto made = Stream::makeStream(Policy::unbounded(), textError("c"));
        producer.emplace(made.continuation);
        // The handler keeps `element` alive for as long as the stream's state holds it.
        producer->onTermination(
            [element, handler = record("before")](const Stream::Termination& t) { handler(t); });
        producer->yield("A");
        auto iterator = made.stream.makeIterator();
    }
    element.reset();
    EXPECT_EQ(heard, Texts{"before cancelled"});
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(yieldText([&] { return producer->yield("B"); }), "threw CancellationError()");

    // Registered after the end: quiet until the next finish, then quiet until the state goes.
    producer->onTermination(record("after end"));
    EXPECT_EQ(heard.size(), 1u);
    producer->finish(textError("x"));
    producer->onTermination(record("last"));
    producer.reset();
    EXPECT_EQ(heard, (Texts{"before cancelled", "after end finished(x)", "last cancelled"}));
}

TEST(AsyncCancellableThrowingStream, TerminationErrorSaysHowTheStreamEnded) {
    EXPECT_EQ(platform::describe(Stream::Termination::cancelled().error()), "CancellationError()");
    EXPECT_EQ(Stream::Termination::finished().error(), nullptr);
    auto x = textError("x");
    EXPECT_EQ(Stream::Termination::finished(x).error(), x);
}

TEST(AsyncCancellableThrowingStreamDeathTest, ASecondWaitingTaskStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto made = Stream::makeStream(Policy::unbounded(), textError("c"));
            Reader first{made.stream.makeIterator()};
            Reader second{made.stream.makeIterator()};
            first.request();
            second.request();
        },
        "attempt to await next\\(\\) on more than one task");
}

TEST(AsyncCancellableThrowingStream, ProducersOnSeveralThreadsAndRacingEndsStaySound) {
    using Ints = AsyncCancellableThrowingStream<int>;
    EXPECT_EQ(platform::testing::readWhileThreadsYield(
                  Ints::makeStream(Ints::BufferingPolicy::unbounded(), textError("c")), 4, 2000),
              std::vector<int>(4, 2000));

    // A finish, a cancel and the release race; every handler still runs exactly once.
    for (int round = 0; round < 200; ++round) {
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto racing = Ints::makeStream(Ints::BufferingPolicy::limited(4), textError("c"));
        for (int h = 0; h < 3; ++h) {
            racing.continuation.onTermination([calls](const Ints::Termination&) { ++*calls; });
        }
        std::thread finisher{[continuation = racing.continuation] { continuation.finish(); }};
        std::thread canceller{[stream = racing.stream] { stream.cancel(); }};
        racing = Ints::makeStream(Ints::BufferingPolicy::limited(4), textError("c"));
        finisher.join();
        canceller.join();
        EXPECT_EQ(calls->load(), 3);
    }
}

TEST(AsyncCancellableThrowingStream, CancellingTheConsumerStopsAProducerOnAnotherThread) {
    using Ints = AsyncCancellableThrowingStream<int>;
    for (int round = 0; round < 50; ++round) {
        auto made = Ints::makeStream(Ints::BufferingPolicy::limited(8), textError("c"));
        auto heard = std::make_shared<std::atomic<int>>(0);
        made.stream.onTermination([heard](const Ints::Termination& termination) {
            EXPECT_EQ(terminationText(termination), "finished(c)");
            ++*heard;
        });
        auto consumer = platform::spawn([stream = made.stream]() -> platform::Task<std::string> {
            auto iterator = stream.makeIterator();
            try {
                while (true) {
                    std::optional<int> next;
                    next = co_await iterator.next();
                    if (!next) co_return "ended";
                }
            } catch (...) {
                co_return platform::describe(std::current_exception());
            }
        });
        std::thread producer{[continuation = made.continuation] {
            try {
                for (int i = 0;; ++i) continuation.yield(i);
            } catch (const platform::CancellationError&) {
            }
        }};
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        consumer.cancel();
        producer.join();
        EXPECT_EQ(platform::syncWait(consumer), "c");
        EXPECT_EQ(heard->load(), 1);
    }
}

}  // namespace
}  // namespace corvalo
