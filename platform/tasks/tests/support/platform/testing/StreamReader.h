#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/values/Error.h"
#include "platform/tasks/AsyncSequence.h"
#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/StreamSupport.h"
#include "platform/tasks/SyncWait.h"
#include "platform/tasks/Task.h"

namespace platform::testing {

// Reads a stream through one iterator, one next() per task, on a manual executor: the test
// decides when the consumer asks, when it waits and when it runs. Each answer is recorded as
// text: the element, "none" for the end, or "error <description>".
// An element as the readers record it.
template <class E>
std::string elementText(const E& element) {
    if constexpr (std::is_convertible_v<const E&, std::string>) {
        return element;
    } else {
        return std::to_string(element);
    }
}

// Reads a whole sequence in the calling task and records every answer as StreamReader does,
// up to the end; an error does not stop it.
template <AsyncSequence S>
Task<std::vector<std::string>> readAll(S sequence) {
    std::vector<std::string> answers;
    auto iterator = sequence.makeIterator();
    while (answers.empty() || answers.back() != "none") {
        try {
            std::optional<AsyncSequenceElement<S>> element;
            element = co_await iterator.next();
            answers.push_back(element ? elementText(*element) : "none");
        } catch (...) {
            answers.push_back("error " + describe(std::current_exception()));
        }
    }
    co_return answers;
}

template <class Iterator>
class StreamReader {
public:
    explicit StreamReader(Iterator iterator) : iterator_(std::move(iterator)) {}

    // A read still waiting is cancelled and run to its end, so that no task is left behind.
    ~StreamReader() {
        if (current_) current_->cancel();
        executor_.runUntilIdle();
    }

    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Starts one next() in a new task and runs it until it has an answer or waits. With
    // `cancelledFirst` the task is cancelled before it asks.
    void request(bool cancelledFirst = false) {
        current_ = spawn(read(), {.executor = &executor_});
        if (cancelledFirst) current_->cancel();
        executor_.runUntilIdle();
    }

    // Cancels the task of the latest read.
    void cancel() {
        current_->cancel();
        executor_.runUntilIdle();
    }

    // The answers so far, after running whatever has been resumed.
    const std::vector<std::string>& answers() {
        executor_.runUntilIdle();
        return answers_;
    }

    // Reads until the end, each answer in its own task (an error does not stop it); for streams
    // whose producers have finished. Gives up after `limit` reads.
    std::vector<std::string> drain(int limit = 100) {
        do {
            request();
        } while ((answers_.empty() || answers_.back() != "none") && --limit > 0);
        return answers_;
    }

private:
    Task<void> read() {
        try {
            AwaitResult<decltype(iterator_.next())> element;
            element = co_await iterator_.next();
            answers_.push_back(element ? elementText(*element) : "none");
        } catch (...) {
            answers_.push_back("error " + describe(std::current_exception()));
        }
    }

    ManualExecutor executor_;
    Iterator iterator_;
    std::optional<JoinHandle<void>> current_;
    std::vector<std::string> answers_;
};

// "enqueued(n)", "dropped(element)" or "terminated".
template <class T>
std::string yieldText(const YieldResult<T>& result) {
    switch (result.kind()) {
        case YieldResult<T>::Kind::enqueued:
            return "enqueued(" + std::to_string(result.remaining()) + ")";
        case YieldResult<T>::Kind::dropped:
            return "dropped(" + elementText(result.droppedElement()) + ")";
        case YieldResult<T>::Kind::terminated:
            return "terminated";
    }
    return "?";
}

// "cancelled", "finished" or "finished(<error>)".
inline std::string terminationText(const StreamTermination& termination) {
    if (termination.isCancelled()) return "cancelled";
    auto error = termination.error();
    return error ? "finished(" + describe(error) + ")" : "finished";
}

// Yields `each` numbers from each of `threads` threads at once (thread t yields t * each, ...,
// t * each + each - 1 in order), the last thread to end finishing the stream, while one task
// reads it. Gives how many elements of each thread the reader received; a thread's elements
// arriving out of its order fail the test.
template <class Made>
std::vector<int> readWhileThreadsYield(Made made, int threads, int each) {
    auto consumer = spawn([stream = made.stream, threads, each]() -> Task<std::vector<int>> {
        std::vector<int> perThread(threads, 0);
        auto iterator = stream.makeIterator();
        while (true) {
            std::optional<int> next;
            next = co_await iterator.next();
            if (!next) break;
            EXPECT_EQ(*next % each, perThread[*next / each]);
            ++perThread[*next / each];
        }
        co_return perThread;
    });
    std::atomic<int> running{threads};
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) made.continuation.yield(t * each + i);
            if (--running == 0) made.continuation.finish();
        });
    }
    for (auto& producer : producers) producer.join();
    return syncWait(consumer);
}

// An error that describes itself by the text it was made with.
struct TextError : Error {
    explicit TextError(std::string text) : text(std::move(text)) {}
    std::string description() const override { return text; }
    std::string text;
};

inline std::exception_ptr textError(std::string text) {
    return std::make_exception_ptr(TextError{std::move(text)});
}

}  // namespace platform::testing
