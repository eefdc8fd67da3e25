/*
 * Checks that StreamDuplicator::duplicate fans one asynchronous source out into a requested number
 * of outputs, each under the given buffering policy. CountingSource is a source double whose
 * copies and iterators share one State, so the test can count next() calls and block until the end
 * has been reported. The tests cover four things: every output seeing the same elements and the
 * same end or failure, the source being drained even when nobody reads, a negative count being
 * refused before any read, and one cancelled consumer leaving the others whole.
 */
#include "Corvalo/StreamDuplicator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Corvalo/AsyncCancellableThrowingStream.h"
#include "Corvalo/SimpleError.h"
#include "platform/tasks/SyncWait.h"
#include "platform/testing/Gate.h"
#include "platform/testing/StreamReader.h"
#include "platform/testing/TestSupport.h"

namespace corvalo {
namespace {

using platform::Task;
using platform::testing::readAll;
using platform::testing::textError;
using Texts = std::vector<std::string>;

// A source of fixed elements, optionally failing after them, that counts its reads and opens
// a gate once it has reported its end. Copies share what they count.
struct CountingSource {
    // Held through a shared_ptr so the source, its copies and every iterator count into one place.
    // reads is atomic because the test loads it while next() may be running on the duplicator's
    // side.
    struct State {
        std::vector<int> elements;
        std::exception_ptr failure;
        std::atomic<int> reads{0};
        platform::testing::Gate ended;
    };
    struct Iterator {
        // Every call counts, including the one that reports the end or the failure, so three
        // elements read to their end give four reads. Once past the elements, each further call
        // opens the gate again and then rethrows or returns nullopt.
        Task<std::optional<int>> next() {
            ++state->reads;
            if (position < state->elements.size()) co_return state->elements[position++];
            // Opened before the rethrow so that awaitEnd also returns when the source ends in
            // failure.
            state->ended.open();
            if (state->failure) std::rethrow_exception(state->failure);
            co_return std::nullopt;
        }
        std::shared_ptr<State> state;
        std::size_t position = 0;
    };

    CountingSource(std::vector<int> elements, std::exception_ptr failure = nullptr)
        : state(std::make_shared<State>()) {
        state->elements = std::move(elements);
        state->failure = std::move(failure);
    }

    Iterator makeIterator() const { return Iterator{state}; }

    // Has no time limit: it blocks for good if no iterator ever reaches the end.
    void awaitEnd() const {
        platform::syncWait([state = state]() -> Task<void> { co_await state->ended.wait(); });
    }

    std::shared_ptr<State> state;
};

using Duplicator = StreamDuplicator<CountingSource>;
using Policy = Duplicator::BufferingPolicy;

static_assert(platform::AsyncSequence<CountingSource>);

TEST(StreamDuplicator, EveryOutputSeesEveryElementAndTheSameEnd) {
    struct Case {
        const char* name;
        CountingSource source;
        Texts answers;
    };
    const std::vector<Case> cases = {
        {"ends", CountingSource{{1, 2, 3}}, {"1", "2", "3", "none"}},
        {"fails", CountingSource{{1}, textError("e")}, {"1", "error e", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs are read one after another, so output 0 is read to its end before the others
        // start; the unbounded policy holds their elements meanwhile.
        auto outputs = Duplicator::duplicate(3, c.source, Policy::unbounded());
        ASSERT_EQ(outputs.size(), 3u);
        for (auto& output : outputs) EXPECT_EQ(platform::syncWait(readAll(output)), c.answers);
    }
}

TEST(StreamDuplicator, TheSourceIsReadToItsEndWhateverTheOutputsDo) {
    struct Case {
        const char* name;
        std::int64_t count;
        Policy policy;
        Texts answers;  // of each output, read after the source has ended
    };
    const std::vector<Case> cases = {
        {"no outputs", 0, Policy::unbounded(), {}},
        {"keeping the oldest one", 2, Policy::bufferingOldest(1), {"1", "none"}},
        {"keeping the newest one", 2, Policy::bufferingNewest(1), {"3", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSource source{{1, 2, 3}};
        auto outputs = Duplicator::duplicate(c.count, source, c.policy);
        EXPECT_EQ(outputs.size(), static_cast<std::size_t>(c.count));
        // Waiting for the end before reading any output shows that the duplicator drives the
        // source by itself. The four reads are the three elements plus the end, so nothing reads
        // beyond it.
        source.awaitEnd();
        EXPECT_EQ(source.state->reads.load(), 4);
        for (auto& output : outputs) EXPECT_EQ(platform::syncWait(readAll(output)), c.answers);
    }
}

TEST(StreamDuplicator, ANegativeCountIsRefusedBeforeAnythingStarts) {
    CountingSource source{{1}};
    EXPECT_THROW(Duplicator::duplicate(-1, source, Policy::unbounded()), SimpleError);
    // No read shows that the count was checked before iteration began.
    EXPECT_EQ(source.state->reads.load(), 0);
}

TEST(StreamDuplicator, ACancelledConsumerLeavesTheOtherOutputsWhole) {
    using Source = AsyncCancellableThrowingStream<int>;
    auto made = Source::makeStream(Source::BufferingPolicy::unbounded(), textError("c"));
    auto outputs = StreamDuplicator<Source>::duplicate(
        3, made.stream, platform::ThrowingStream<int>::BufferingPolicy::unbounded());
    std::vector<platform::JoinHandle<Texts>> others;
    for (int i = 1; i < 3; ++i) others.push_back(platform::spawn(readAll(outputs[i])));
    platform::testing::StreamReader<platform::ThrowingStream<int>::Iterator> first{
        outputs[0].makeIterator()};
    first.request();
    made.continuation.yield(1);
    ASSERT_TRUE(platform::testing::pollUntil([&] { return !first.answers().empty(); }))
        << "the first element never reached the first output";
    first.request();  // waits for the next element
    // The cancelled pending request ends as the end of the stream, so first's answers stop at 1
    // then none. The remaining elements still reach the other two outputs.
    first.cancel();
    made.continuation.yield(2);
    made.continuation.yield(3);
    made.continuation.finish();

    for (auto& other : others) EXPECT_EQ(platform::syncWait(other), (Texts{"1", "2", "3", "none"}));
    EXPECT_EQ(first.answers(), (Texts{"1", "none"}));
}

}  // namespace
}  // namespace corvalo
