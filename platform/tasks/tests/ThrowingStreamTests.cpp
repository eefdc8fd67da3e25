/*
 * Tests ThrowingStream<std::string> from the producer and consumer sides: how buffering policies
 * decide each yield's result, that only the first finish counts and comes after the buffered
 * elements, how cancelling or dropping the consumer ends the stream and frees its buffer, and that
 * yields from several threads all reach one reader. A StreamReader drives the consumer one next()
 * per task on its own manual executor and records each answer as text, while yieldText and
 * terminationText turn producer results and termination callbacks into text.
 */
#include "platform/tasks/ThrowingStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tasks/AsyncSequence.h"
#include "platform/tasks/SyncWait.h"
#include "platform/testing/StreamReader.h"

namespace platform {
namespace {

using Stream = ThrowingStream<std::string>;
using Policy = Stream::BufferingPolicy;
using Reader = testing::StreamReader<Stream::Iterator>;
using testing::textError;

// Compile-time checks that the stream is an AsyncSequence of std::string.
static_assert(AsyncSequence<Stream>);
static_assert(std::is_same_v<AsyncSequenceElement<Stream>, std::string>);

using testing::terminationText;
using testing::yieldText;

// consumerWaits starts a read before the yields, so that the first element can go straight to a
// waiting consumer; results are the expected yield texts, and answers are what a reader drains
// afterwards.
struct YieldCase {
    const char* name;
    Policy policy;
    bool consumerWaits;
    std::vector<std::string> yields;
    std::vector<std::string> results;
    std::vector<std::string> answers;  // after a finish
};

TEST(ThrowingStream, YieldsAreTakenDroppedOrPushOutTheOldestAsThePolicySays) {
    // The remaining count an unbounded buffer reports, written as the text yieldText produces.
    const std::string max = std::to_string(YieldResult<std::string>::unboundedRemaining);
    // oldest(2) keeps A and B and drops the new C; newest(2) pushes out A to take C. With a
    // waiting consumer, oldest(0) hands A straight to the reader (enqueued(0)) and drops B, while
    // newest(1) hands A over, buffers B, and lets C push B out.
    const std::vector<YieldCase> cases = {
        {"oldest(2)",
         Policy::bufferingOldest(2),
         false,
         {"A", "B", "C"},
         {"enqueued(1)", "enqueued(0)", "dropped(C)"},
         {"A", "B", "none"}},
        {"newest(2)",
         Policy::bufferingNewest(2),
         false,
         {"A", "B", "C"},
         {"enqueued(1)", "enqueued(0)", "dropped(A)"},
         {"B", "C", "none"}},
        {"unbounded",
         Policy::unbounded(),
         false,
         {"A", "B"},
         {"enqueued(" + max + ")", "enqueued(" + max + ")"},
         {"A", "B", "none"}},
        {"oldest(0)", Policy::bufferingOldest(0), false, {"A"}, {"dropped(A)"}, {"none"}},
        {"newest(0)", Policy::bufferingNewest(0), false, {"A"}, {"dropped(A)"}, {"none"}},
        {"oldest(0) waiting",
         Policy::bufferingOldest(0),
         true,
         {"A", "B"},
         {"enqueued(0)", "dropped(B)"},
         {"A", "none"}},
        {"newest(1) waiting",
         Policy::bufferingNewest(1),
         true,
         {"A", "B", "C"},
         {"enqueued(1)", "enqueued(0)", "dropped(B)"},
         {"A", "C", "none"}},
        {"unbounded waiting",
         Policy::unbounded(),
         true,
         {"A"},
         {"enqueued(" + max + ")"},
         {"A", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [stream, continuation] = Stream::makeStream(c.policy);
        Reader reader{stream.makeIterator()};
        if (c.consumerWaits) reader.request();
        std::vector<std::string> results;
        for (const auto& element : c.yields)
            results.push_back(yieldText(continuation.yield(element)));
        // Finishing makes the drained answers end with "none" after whatever the buffer kept.
        continuation.finish();
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(reader.drain(), c.answers);
    }
}

TEST(ThrowingStream, TheFirstEndCountsAndComesAfterTheBufferedElements) {
    struct Case {
        const char* name;
        bool consumerWaits;
        std::vector<std::string> yields;
        std::vector<std::exception_ptr> finishes;
        std::vector<std::string> answers;
    };
    // An error finish comes after the buffered elements and is followed by "none"; a second
    // finish, normal or not, is ignored, as the third and fourth cases show.
    const std::vector<Case> cases = {
        {"error after two", false, {"A", "B"}, {textError("x")}, {"A", "B", "error x", "none"}},
        {"error while waiting", true, {}, {textError("x")}, {"error x", "none"}},
        {"normal end, then an error", false, {"A"}, {nullptr, textError("y")}, {"A", "none"}},
        {"error, then another", true, {}, {textError("x"), textError("y")}, {"error x", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [stream, continuation] = Stream::makeStream();
        std::vector<std::string> heard;
        stream.onTermination(
            [&heard](const StreamTermination& t) { heard.push_back(terminationText(t)); });
        Reader reader{stream.makeIterator()};
        if (c.consumerWaits) reader.request();
        for (const auto& element : c.yields) continuation.yield(element);
        for (const auto& error : c.finishes) continuation.finish(error);
        // Once finished, any later yield reports "terminated".
        EXPECT_EQ(yieldText(continuation.yield("late")), "terminated");
        EXPECT_EQ(reader.drain(), c.answers);
        // The termination handler hears exactly one end, the first finish.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0],
                  c.finishes[0] ? "finished(" + describe(c.finishes[0]) + ")" : "finished");
    }
}

TEST(ThrowingStream, CancellingTheConsumerEndsTheStreamAfterWhatIsBuffered) {
    // Two ways of cancelling the consumer: a read task cancelled before it asks, with A already
    // buffered, or a read cancelled while it waits.
    for (bool alreadyCancelled : {false, true}) {
        SCOPED_TRACE(alreadyCancelled ? "cancelled before asking" : "cancelled while waiting");
        auto [stream, continuation] = Stream::makeStream();
        std::vector<std::string> heard;
        continuation.onTermination(
            [&heard](const StreamTermination& t) { heard.push_back(terminationText(t)); });
        Reader reader{stream.makeIterator()};
        if (alreadyCancelled) {
            continuation.yield("A");
            // The cancelled read still gets the buffered A, and the stream ends as cancelled.
            reader.request(true);
        } else {
            reader.request();
            reader.cancel();
        }
        EXPECT_EQ(heard, std::vector<std::string>{"cancelled"});
        EXPECT_EQ(yieldText(continuation.yield("B")), "terminated");
        // After a cancel the next read gets "none"; so do the cancelled waiting read and the read
        // after it, giving "none" twice.
        reader.request();
        const std::vector<std::string> expected = alreadyCancelled
                                                      ? std::vector<std::string>{"A", "none"}
                                                      : std::vector<std::string>{"none", "none"};
        EXPECT_EQ(reader.answers(), expected);
        // A handler that comes after the end hears at once how it ended.
        continuation.onTermination(
            [&heard](const StreamTermination& t) { heard.push_back(terminationText(t)); });
        EXPECT_EQ(heard, (std::vector<std::string>{"cancelled", "cancelled"}));
    }
}

TEST(ThrowingStream, DroppingTheConsumerSideCancelsAndReleasesTheBuffer) {
    using Shared = ThrowingStream<std::shared_ptr<int>>;
    auto element = std::make_shared<int>(1);
    std::weak_ptr<int> watch = element;
    std::vector<std::string> heard;
    // Optional so that the producer side outlives the block in which the stream and its iterator
    // are destroyed.
    std::optional<Shared::Continuation> producer;
    {
        auto made = Shared::makeStream();
        producer.emplace(made.continuation);
        producer->onTermination(
            [&heard](const StreamTermination& t) { heard.push_back(terminationText(t)); });
        // The element is moved in, so the stream's buffer holds its only strong reference and
        // watch expires only when that buffer is freed.
        producer->yield(std::move(element));
        auto iterator = made.stream.makeIterator();
    }
    EXPECT_EQ(heard, std::vector<std::string>{"cancelled"});
    EXPECT_TRUE(watch.expired());
    // With the consumer side gone, yields report terminated.
    EXPECT_EQ(producer->yield(std::make_shared<int>(2)).kind(),
              YieldResult<std::shared_ptr<int>>::Kind::terminated);
}

TEST(ThrowingStream, ProducersOnSeveralThreadsReachOneConsumerWithNothingLost) {
    // Four threads each yield 2000 numbers; the reader must receive all 2000 from every thread,
    // each thread's numbers in order.
    EXPECT_EQ(testing::readWhileThreadsYield(ThrowingStream<int>::makeStream(), 4, 2000),
              std::vector<int>(4, 2000));
}

}  // namespace
}  // namespace platform
