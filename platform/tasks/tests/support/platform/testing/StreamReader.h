#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Error.h"
#include "platform/tasks/AsyncSequence.h"
#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/Spawn.h"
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
