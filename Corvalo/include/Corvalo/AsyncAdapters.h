#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "Corvalo/TypedWrappingError.h"
#include "platform/values/Result.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/ThreadPool.h"

// The asynchronous forms of the package's small adapters: the same contracts as `with`, `wrap`
// and `captureAnyError`, for blocks and bodies that are coroutines returning platform::Task.
namespace corvalo {

namespace detail {
template <class T>
struct AwaitedValue;
template <class T>
struct AwaitedValue<platform::Task<T>> {
    using type = T;
};
template <class Body>
using AwaitedResult = typename AwaitedValue<std::invoke_result_t<Body&>>::type;
}  // namespace detail

// `with` for an asynchronous block: the block gets the copy by reference and is awaited; the
// changed copy is the result. When the block throws, the copy is dropped.
template <class T, class Block>
platform::Task<T> asyncWith(T value, Block block) {
    platform::Task<void> change = block(value);
    co_await std::move(change);
    co_return value;
}

// `wrap` for an asynchronous operation: its value or whatever it throws, as an outcome.
template <class Operation, class R = detail::AwaitedResult<Operation>>
platform::Task<platform::Result<R>> wrapAsync(Operation operation) {
    std::exception_ptr failure;
    try {
        platform::Task<R> running = operation();
        if constexpr (std::is_void_v<R>) {
            co_await std::move(running);
            co_return platform::Result<R>::success();
        } else {
            R value = co_await std::move(running);
            co_return platform::Result<R>::success(std::move(value));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return platform::Result<R>::failure(std::move(failure));
}

// captureAnyError for an asynchronous body. When the body fails, the conversion into E (and the
// context maker, if any) runs on `isolation`, or on the general executor when none is given,
// before the failure reaches the caller.
template <class E, class Body, class R = detail::AwaitedResult<Body>>
platform::Task<R> captureAnyErrorAsync(platform::Executor* isolation,
                                       typename E::ContextMaker makeContext, Body body) {
    std::exception_ptr failure;
    try {
        platform::Task<R> running = body();
        if constexpr (std::is_void_v<R>) {
            co_await std::move(running);
            co_return;
        } else {
            R value = co_await std::move(running);
            co_return value;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await platform::switchTo(isolation ? *isolation : platform::ThreadPool::shared());
    // The synchronous form holds the conversion rules; hand it the caught failure.
    auto rethrow = [&failure]() -> R { std::rethrow_exception(failure); };
    if constexpr (std::is_void_v<R>) {
        E::captureAnyError(makeContext, rethrow);
        co_return;
    } else {
        co_return E::captureAnyError(makeContext, rethrow);
    }
}

template <class E, class Body, class R = detail::AwaitedResult<Body>>
platform::Task<R> captureAnyErrorAsync(platform::Executor* isolation, Body body) {
    return captureAnyErrorAsync<E>(isolation, typename E::ContextMaker{}, std::move(body));
}

}  // namespace corvalo
