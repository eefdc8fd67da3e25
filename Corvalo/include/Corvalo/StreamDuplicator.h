#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Corvalo/SimpleError.h"
#include "platform/tasks/AsyncSequence.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/ThrowingStream.h"

namespace corvalo {

// Fans one asynchronous sequence out to `count` independent output streams: each receives every
// element in the source's order, and the source's end or failure ends each the same way.
//
//   auto outputs = StreamDuplicator<Source>::duplicate(3, source, Policy::unbounded());
//
// A task of its own reads the source to its end, whatever becomes of the outputs: delivery is a
// non-blocking yield, so a slow or departed consumer never holds up the others or the source,
// and its output's buffering policy decides what it keeps. The source is never cancelled.
template <platform::AsyncSequence Source>
class StreamDuplicator {
public:
    using Element = platform::AsyncSequenceElement<Source>;
    using Output = platform::ThrowingStream<Element>;
    using BufferingPolicy = typename Output::BufferingPolicy;

    StreamDuplicator() = delete;

    // The outputs in index order, returned at once; the forwarding task is already started.
    // Throws SimpleError, and starts nothing, when `count` is negative.
    static std::vector<Output> duplicate(std::int64_t count, Source source,
                                         BufferingPolicy bufferingPolicy) {
        if (count < 0) {
            throw SimpleError{"StreamDuplicator.duplicate needs a count of zero or more, not " +
                              std::to_string(count)};
        }
        std::vector<Output> outputs;
        std::vector<typename Output::Continuation> continuations;
        outputs.reserve(static_cast<std::size_t>(count));
        continuations.reserve(static_cast<std::size_t>(count));
        for (std::int64_t index = 0; index < count; ++index) {
            auto made = Output::makeStream(bufferingPolicy);
            outputs.push_back(std::move(made.stream));
            continuations.push_back(std::move(made.continuation));
        }
        platform::spawn(forward(std::move(source), std::move(continuations)));
        return outputs;
    }

private:
    static platform::Task<void> forward(Source source,
                                        std::vector<typename Output::Continuation> continuations) {
        std::exception_ptr failure;
        {
            auto iterator = source.makeIterator();
            try {
                while (true) {
                    std::optional<Element> element;
                    element = co_await iterator.next();
                    if (!element) break;
                    for (const auto& continuation : continuations) continuation.yield(*element);
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }  // the iterator goes before the outputs hear of the end
        for (const auto& continuation : continuations) continuation.finish(failure);
    }
};

}  // namespace corvalo
