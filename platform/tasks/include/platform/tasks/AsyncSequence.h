#pragma once

#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

namespace detail {

template <class A>
concept HasMemberCoAwait = requires(A&& awaitable) {
    std::forward<A>(awaitable).operator co_await();
};

template <class A>
decltype(auto) awaiterOf(A&& awaitable) {
    if constexpr (HasMemberCoAwait<A>) {
        return std::forward<A>(awaitable).operator co_await();
    } else {
        return std::forward<A>(awaitable);
    }
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace detail

// What `co_await` on a value of type A gives.
template <class A>
using AwaitResult = decltype(detail::awaiterOf(std::declval<A>()).await_resume());

template <class S>
using AsyncIterator = decltype(std::declval<S&>().makeIterator());

// Anything read one element at a time by awaiting: its iterator's next() is awaitable and
// gives the next element, nullopt at the end, or throws. The runtime's ThrowingStream,
// Corvalo's cancellable stream and ranges adapted by corvalo::asyncStream are such sequences.
template <class S>
concept AsyncSequence = requires(S& sequence) {
    sequence.makeIterator();
    std::declval<AsyncIterator<S>&>().next();
    requires detail::IsOptional<std::remove_cvref_t<
        AwaitResult<decltype(std::declval<AsyncIterator<S>&>().next())>>>::value;
};

template <AsyncSequence S>
using AsyncSequenceElement = typename std::remove_cvref_t<
    AwaitResult<decltype(std::declval<AsyncIterator<S>&>().next())>>::value_type;

}  // namespace platform
