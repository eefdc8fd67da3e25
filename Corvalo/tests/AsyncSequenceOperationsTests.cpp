/*
 * Tests for the async sequence operations. They check that concurrentMap runs its closures as
 * concurrent children, returns results in input order, and fails only after every child has ended.
 * The other operations call their closure one element at a time in input order and stop at the
 * first throw. On an empty input no closure is called and each operation returns an empty list or
 * its initial value. asyncStream copies its elements up front.
 */
#include "Corvalo/AsyncSequenceOperations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/tasks/AsyncSequence.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/SyncWait.h"
#include "platform/tasks/TaskErrors.h"
#include "platform/testing/Gate.h"
#include "platform/testing/StreamReader.h"

namespace corvalo {
namespace {

using namespace std::chrono_literals;
using platform::Task;
using platform::testing::TextError;
using Ints = std::vector<int>;
using Texts = std::vector<std::string>;

// A log that child tasks on several threads write to.
struct Log {
    // The lock is needed because concurrentMap children on other threads may call add at the same
    // time.
    void add(std::string entry) {
        std::lock_guard guard{mutex};
        entries.push_back(std::move(entry));
    }
    // Returns a copy taken under the lock, so the caller can read it while children may still be
    // writing.
    Texts snapshot() {
        std::lock_guard guard{mutex};
        return entries;
    }
    std::mutex mutex;
    Texts entries;
};

// On empty input, asyncReduce hands back its initial 42 and asyncReduceInto hands back its
// one-element initial list. asyncForEach records nothing, which is why only six entries are
// expected.
TEST(AsyncSequenceOperations, AnEmptySequenceCallsNoClosure) {
    const Ints empty;
    int calls = 0;
    // syncWait blocks the test thread until the coroutine has finished, then returns what it
    // co_returned.
    auto results = platform::syncWait([&]() -> Task<Texts> {
        Texts seen;
        auto twice = [&calls](const int& x) -> Task<int> {
            ++calls;
            co_return 2 * x;
        };
        auto keep = [&calls](const int&) -> Task<bool> {
            ++calls;
            co_return true;
        };
        auto maybe = [&calls](const int& x) -> Task<std::optional<int>> {
            ++calls;
            co_return x;
        };
        auto add = [&calls](int sum, const int& x) -> Task<int> {
            ++calls;
            co_return sum + x;
        };
        auto append = [&calls](Ints& all, const int& x) -> Task<void> {
            ++calls;
            all.push_back(x);
            co_return;
        };
        auto body = [&calls](const int&) -> Task<void> {
            ++calls;
            co_return;
        };
        Ints list;
        list = co_await concurrentMap(empty, twice);
        seen.push_back("concurrentMap " + std::to_string(list.size()));
        list = co_await asyncMap(empty, twice);
        seen.push_back("asyncMap " + std::to_string(list.size()));
        list = co_await asyncFilter(empty, keep);
        seen.push_back("asyncFilter " + std::to_string(list.size()));
        list = co_await asyncCompactMap(empty, maybe);
        seen.push_back("asyncCompactMap " + std::to_string(list.size()));
        int sum = 0;
        sum = co_await asyncReduce(empty, 42, add);
        seen.push_back("asyncReduce " + std::to_string(sum));
        const Ints seven{7};
        // The initial list is returned unchanged because there is nothing to append, so its size
        // stays 1.
        list = co_await asyncReduceInto(empty, seven, append);
        seen.push_back("asyncReduceInto " + std::to_string(list.size()));
        co_await asyncForEach(empty, body);
        co_return seen;
    });
    EXPECT_EQ(results, (Texts{"concurrentMap 0", "asyncMap 0", "asyncFilter 0", "asyncCompactMap 0",
                              "asyncReduce 42", "asyncReduceInto 1"}));
    EXPECT_EQ(calls, 0);
}

TEST(AsyncSequenceOperations, ConcurrentMapKeepsInputOrderWhateverOrderChildrenFinishIn) {
    // Each element waits until the one after it has finished: they end in reverse order.
    const Ints input{0, 1, 2, 3, 4};
    // The gates are held by shared_ptr so every copy of the closure shares the same gates. Only
    // the last gate starts open, and each child opens the one below it after it finishes. If
    // concurrentMap awaited element 0 before starting the others, gate 0 would never open and the
    // test would hang.
    auto gates = std::make_shared<std::vector<platform::testing::Gate>>(input.size());
    (*gates)[input.size() - 1].open();
    auto finished = std::make_shared<Log>();
    auto tenfold = [gates, finished](const int& x) -> Task<int> {
        co_await (*gates)[x].wait();
        finished->add(std::to_string(x));
        if (x > 0) (*gates)[x - 1].open();
        co_return 10 * x;
    };
    EXPECT_EQ(platform::syncWait(concurrentMap(input, tenfold)), (Ints{0, 10, 20, 30, 40}));
    // The finish order is reversed, yet the results above still follow input order.
    EXPECT_EQ(finished->snapshot(), (Texts{"4", "3", "2", "1", "0"}));

    // Repeated equal elements each get their own result; any range will do.
    auto square = [](const int& x) -> Task<int> { co_return x* x; };
    EXPECT_EQ(platform::syncWait(concurrentMap(Ints{3, 3, 1, 3}, square)), (Ints{9, 9, 1, 9}));
    EXPECT_EQ(platform::syncWait(concurrentMap(std::views::iota(1, 4), square)), (Ints{1, 4, 9}));
    // Map elements are pairs with a const key: "a" gives 1 + 1 = 2 and "bbb" gives 3 + 0 = 3, in
    // key order.
    auto length = [](const std::pair<const std::string, int>& entry) -> Task<std::size_t> {
        co_return entry.first.size() + static_cast<std::size_t>(entry.second);
    };
    const std::map<std::string, int> map{{"a", 1}, {"bbb", 0}};
    EXPECT_EQ(platform::syncWait(concurrentMap(map, length)), (std::vector<std::size_t>{2, 3}));
}

// Element 2 throws before it suspends, which cancels its siblings. The caller sees the error only
// after 0, 1 and 3 have all logged their end.
TEST(AsyncSequenceOperations, ConcurrentMapFailsWithTheFirstFailureAfterEveryChildHasEnded) {
    // 2 fails at once; 1 fails only once cancelled; 0 and 3 would run long but see the
    // cancellation, take a moment and end.
    auto ended = std::make_shared<Log>();
    auto transform = [ended](const int& x) -> Task<int> {
        if (x == 2) throw TextError{"e2"};
        try {
            // A sleep this long ends only through cancellation, which arrives as a
            // CancellationError thrown here.
            co_await platform::sleepFor(30s);
        } catch (const platform::CancellationError&) {
            // The blocking sleep delays each child's end, so a caller that did not wait for every
            // child would see fewer than 3 log entries.
            std::this_thread::sleep_for(20ms);
            ended->add(std::to_string(x));
            if (x == 1) throw TextError{"e1"};
            // Elements 0 and 3 rethrow the cancellation. Element 1 replaces it with e1, but e2
            // still wins because it came first.
            throw;
        }
        co_return x;
    };
    auto outcome = platform::syncWait([&]() -> Task<std::string> {
        try {
            const Ints input{0, 1, 2, 3};
            co_await concurrentMap(input, transform);
        } catch (const TextError& error) {
            co_return error.text + " after " + std::to_string(ended->snapshot().size());
        }
        co_return "no failure";
    });
    // "after 3" shows that the three cancelled children had all ended before the failure reached
    // the caller.
    EXPECT_EQ(outcome, "e2 after 3");
}

TEST(AsyncSequenceOperations, SequentialOperationsCallInInputOrderAndStopAtTheFirstFailure) {
    const Ints input{1, 2, 3, 4, 5};
    Texts calls;
    auto outcome = platform::syncWait([&]() -> Task<Texts> {
        Texts seen;
        // Closures that suspend still run one after the other.
        auto halve = [&calls](const int& x) -> Task<std::optional<int>> {
            calls.push_back("halve " + std::to_string(x));
            co_await platform::sleepFor(1ms);
            co_return x % 2 == 0 ? std::optional<int>{x / 2} : std::nullopt;
        };
        Ints list;
        // Only even elements survive the nullopt filter: 2 gives 1 and 4 gives 2.
        list = co_await asyncCompactMap(input, halve);
        seen.push_back("compactMap " + testing::PrintToString(list));
        auto nothing = [](const int&) -> Task<std::optional<int>> { co_return std::nullopt; };
        list = co_await asyncCompactMap(input, nothing);
        seen.push_back("compactMap of nothing " + testing::PrintToString(list));
        auto negate = [](const int& x) -> Task<int> { co_return -x; };
        // A std::set iterates in sorted order, so the results are -1, -2, -3 regardless of the
        // listed order.
        const std::set<int> set{3, 1, 2};
        list = co_await asyncMap(set, negate);
        seen.push_back("map " + testing::PrintToString(list));
        auto add = [](int sum, const int& x) -> Task<int> { co_return sum + x; };
        int sum = 0;
        const Ints oneTwoThree{1, 2, 3};
        // 0 + 1 + 2 + 3 = 6.
        sum = co_await asyncReduce(oneTwoThree, 0, add);
        seen.push_back("reduce " + std::to_string(sum));
        auto append = [](Ints& all, const int& x) -> Task<void> {
            all.push_back(x);
            co_return;
        };
        const Ints none;
        list = co_await asyncReduceInto(oneTwoThree, none, append);
        seen.push_back("reduceInto " + testing::PrintToString(list));
        auto visit = [&calls](const int& x) -> Task<void> {
            calls.push_back("visit " + std::to_string(x));
            co_return;
        };
        const Ints sevenEight{7, 8};
        co_await asyncForEach(sevenEight, visit);
        // The throw on 3 stops the filter. The calls list later shows no filter 4 or filter 5.
        auto failOnThird = [&calls](const int& x) -> Task<bool> {
            calls.push_back("filter " + std::to_string(x));
            if (x == 3) throw TextError{"third"};
            co_return x % 2 == 1;
        };
        try {
            co_await asyncFilter(input, failOnThird);
        } catch (const TextError& error) {
            seen.push_back("filter threw " + error.text);
        }
        auto odd = [](const int& x) -> Task<bool> { co_return x % 2 == 1; };
        // This filter is rerun with a closure that does not throw and does not log, so it adds
        // nothing to calls.
        list = co_await asyncFilter(input, odd);
        seen.push_back("filter " + testing::PrintToString(list));
        co_return seen;
    });
    EXPECT_EQ(outcome, (Texts{"compactMap { 1, 2 }", "compactMap of nothing {}",
                              "map { -1, -2, -3 }", "reduce 6", "reduceInto { 1, 2, 3 }",
                              "filter threw third", "filter { 1, 3, 5 }"}));
    EXPECT_EQ(calls, (Texts{"halve 1", "halve 2", "halve 3", "halve 4", "halve 5", "visit 7",
                            "visit 8", "filter 1", "filter 2", "filter 3"}));
}

// asyncStream returns a platform::AsyncSequence whose iterator yields every element and then its
// end.
TEST(AsyncSequenceOperations, AsyncStreamHoldsEveryElementAndItsEndAlready) {
    std::vector<std::string> words{"a", "b", "c"};
    auto stream = asyncStream(words);
    static_assert(platform::AsyncSequence<decltype(stream)>);
    // Clearing the source after the stream is made must not change what the stream yields.
    words.clear();  // the stream has its own copies
    platform::testing::StreamReader<decltype(stream)::Iterator> reader{stream.makeIterator()};
    // The reader drains the stream; the final "none" entry is what it records for the stream's
    // end.
    EXPECT_EQ(reader.drain(), (Texts{"a", "b", "c", "none"}));
}

}  // namespace
}  // namespace corvalo
