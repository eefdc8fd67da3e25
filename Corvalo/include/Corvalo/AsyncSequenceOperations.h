#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/tasks/Spawn.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TaskGroup.h"
#include "platform/tasks/ThrowingStream.h"

// Asynchronous counterparts of the common sequence operations, for every finite range. The
// closures are coroutines returning platform::Task and may throw; a failure reaches the caller
// unchanged.
//
// concurrentMap runs the transform for all elements at once, each in a child task, and returns
// the results in input order. The others run in the caller's task, one closure call after the
// other in input order, and stop at the first failure. Every operation copies the elements
// before it returns its task, so the range need not outlive the call.
namespace corvalo {

namespace detail {

template <class F, class... Args>
using AwaitedBy = typename platform::detail::TaskResultOf<std::invoke_result_t<F&, Args...>>::type;

// Awaits step(element) for each element of the stream, one after the other.
template <class E, class Step>
platform::Task<void> forEachIn(platform::ThrowingStream<E> stream, Step& step) {
    auto iterator = stream.makeIterator();
    while (true) {
        std::optional<E> element;
        element = co_await iterator.next();
        if (!element) co_return;
        platform::Task<void> call = step(*element);
        co_await std::move(call);
    }
}

template <class T, class E, class F>
platform::Task<std::vector<T>> mapStream(platform::ThrowingStream<E> stream, F transform) {
    std::vector<T> results;
    auto step = [&results, &transform](const E& element) -> platform::Task<void> {
        platform::Task<T> call = transform(element);
        results.push_back(co_await std::move(call));
    };
    co_await forEachIn(std::move(stream), step);
    co_return results;
}

template <class E, class F>
platform::Task<std::vector<E>> filterStream(platform::ThrowingStream<E> stream, F predicate) {
    std::vector<E> kept;
    auto step = [&kept, &predicate](const E& element) -> platform::Task<void> {
        platform::Task<bool> call = predicate(element);
        bool keep = false;
        keep = co_await std::move(call);
        if (keep) kept.push_back(element);
    };
    co_await forEachIn(std::move(stream), step);
    co_return kept;
}

template <class T, class E, class F>
platform::Task<std::vector<T>> compactMapStream(platform::ThrowingStream<E> stream, F transform) {
    std::vector<T> results;
    auto step = [&results, &transform](const E& element) -> platform::Task<void> {
        platform::Task<std::optional<T>> call = transform(element);
        std::optional<T> value;
        value = co_await std::move(call);
        if (value) results.push_back(std::move(*value));
    };
    co_await forEachIn(std::move(stream), step);
    co_return results;
}

template <class R, class E, class F>
platform::Task<R> reduceStream(platform::ThrowingStream<E> stream, R accumulator, F combine) {
    auto step = [&accumulator, &combine](const E& element) -> platform::Task<void> {
        platform::Task<R> call = combine(std::move(accumulator), element);
        accumulator = co_await std::move(call);
    };
    co_await forEachIn(std::move(stream), step);
    co_return accumulator;
}

template <class R, class E, class F>
platform::Task<R> reduceIntoStream(platform::ThrowingStream<E> stream, R accumulator, F update) {
    auto step = [&accumulator, &update](const E& element) -> platform::Task<void> {
        return update(accumulator, element);
    };
    co_await forEachIn(std::move(stream), step);
    co_return accumulator;
}

template <class E, class F>
platform::Task<void> forEachStream(platform::ThrowingStream<E> stream, F body) {
    co_await forEachIn(std::move(stream), body);
}

template <class T, class E, class F>
platform::Task<std::vector<T>> concurrentMapElements(std::vector<E> elements,
                                                     std::shared_ptr<F> transform) {
    using Indexed = std::pair<std::int64_t, T>;
    auto body = [&elements, &transform](
                    platform::ThrowingTaskGroup<Indexed>& group) -> platform::Task<std::vector<T>> {
        std::int64_t index = 0;
        for (E& element : elements) {
            auto child = [transform, element = std::move(element),
                          index]() -> platform::Task<Indexed> {
                platform::Task<T> call = (*transform)(element);
                std::optional<T> value;
                value = co_await std::move(call);
                co_return Indexed{index, std::move(*value)};
            };
            group.addTask(std::move(child));
            ++index;
        }
        // Filled in finishing order; a failing child ends the loop with its error, and the
        // group then cancels and awaits the others.
        std::unordered_map<std::int64_t, T> collected;
        while (true) {
            std::optional<Indexed> finished;
            finished = co_await group.next();
            if (!finished) break;
            collected.emplace(finished->first, std::move(finished->second));
        }
        std::vector<Indexed> ordered{std::make_move_iterator(collected.begin()),
                                     std::make_move_iterator(collected.end())};
        std::sort(ordered.begin(), ordered.end(),
                  [](const Indexed& a, const Indexed& b) { return a.first < b.first; });
        std::vector<T> results;
        results.reserve(ordered.size());
        for (Indexed& entry : ordered) results.push_back(std::move(entry.second));
        co_return results;
    };
    co_return co_await platform::withThrowingTaskGroup<Indexed>(std::move(body));
}

}  // namespace detail

// An unbounded stream already holding every element of the range, in order, and finished:
// iterating it waits for no producer.
template <std::ranges::input_range Range>
platform::ThrowingStream<std::ranges::range_value_t<Range>> asyncStream(Range&& sequence) {
    using E = std::ranges::range_value_t<Range>;
    using Stream = platform::ThrowingStream<E>;
    return Stream{Stream::BufferingPolicy::unbounded(),
                  [&sequence](typename Stream::Continuation continuation) {
                      for (auto&& element : sequence) continuation.yield(E(element));
                      continuation.finish();
                  }};
}

// transform(const E&) -> Task<T>, for every element at once; the results in input order. The
// first failure in finishing order cancels the other children, which are awaited before it
// reaches the caller.
template <std::ranges::input_range Range, class F, class E = std::ranges::range_value_t<Range>,
          class T = detail::AwaitedBy<F, const E&>>
platform::Task<std::vector<T>> concurrentMap(Range&& sequence, F transform) {
    std::vector<E> elements;
    for (auto&& element : sequence) elements.push_back(E(element));
    return detail::concurrentMapElements<T>(std::move(elements),
                                            std::make_shared<F>(std::move(transform)));
}

// transform(const E&) -> Task<T>.
template <std::ranges::input_range Range, class F, class E = std::ranges::range_value_t<Range>,
          class T = detail::AwaitedBy<F, const E&>>
platform::Task<std::vector<T>> asyncMap(Range&& sequence, F transform) {
    return detail::mapStream<T>(asyncStream(sequence), std::move(transform));
}

// predicate(const E&) -> Task<bool>; the elements it keeps.
template <std::ranges::input_range Range, class F, class E = std::ranges::range_value_t<Range>>
platform::Task<std::vector<E>> asyncFilter(Range&& sequence, F predicate) {
    return detail::filterStream(asyncStream(sequence), std::move(predicate));
}

// transform(const E&) -> Task<std::optional<T>>; the present values.
template <std::ranges::input_range Range, class F, class E = std::ranges::range_value_t<Range>,
          class T = typename detail::AwaitedBy<F, const E&>::value_type>
platform::Task<std::vector<T>> asyncCompactMap(Range&& sequence, F transform) {
    return detail::compactMapStream<T>(asyncStream(sequence), std::move(transform));
}

// combine(R, const E&) -> Task<R>; the last partial result, or `initial` for no elements.
template <std::ranges::input_range Range, class R, class F>
platform::Task<R> asyncReduce(Range&& sequence, R initial, F combine) {
    return detail::reduceStream(asyncStream(sequence), std::move(initial), std::move(combine));
}

// update(R&, const E&) -> Task<void> changes the accumulator in place.
template <std::ranges::input_range Range, class R, class F>
platform::Task<R> asyncReduceInto(Range&& sequence, R initial, F update) {
    return detail::reduceIntoStream(asyncStream(sequence), std::move(initial), std::move(update));
}

// body(const E&) -> Task<void>.
template <std::ranges::input_range Range, class F>
platform::Task<void> asyncForEach(Range&& sequence, F body) {
    return detail::forEachStream(asyncStream(sequence), std::move(body));
}

}  // namespace corvalo
