#pragma once

#include <coroutine>
#include <exception>
#include <utility>

#include "platform/tasks/Outcome.h"

namespace platform {

template <class T = void>
class Task;

namespace detail {

template <class T>
class TaskPromiseBase {
public:
    std::suspend_always initial_suspend() noexcept { return {}; }

    auto final_suspend() noexcept {
        struct ResumeAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
                return continuation ? continuation : std::noop_coroutine();
            }
            void await_resume() noexcept {}
            std::coroutine_handle<> continuation;
        };
        return ResumeAwaiter{continuation_};
    }

    void unhandled_exception() noexcept { outcome_.setError(std::current_exception()); }

    void setContinuation(std::coroutine_handle<> continuation) { continuation_ = continuation; }
    Outcome<T>& outcome() { return outcome_; }

protected:
    Outcome<T> outcome_;

private:
    std::coroutine_handle<> continuation_;
};

template <class T>
class TaskPromise : public TaskPromiseBase<T> {
public:
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& value) {
        this->outcome_.setValue(std::forward<U>(value));
    }
};

template <>
class TaskPromise<void> : public TaskPromiseBase<void> {
public:
    Task<void> get_return_object() noexcept;
    void return_void() { outcome_.setValue(); }
};

}  // namespace detail

// A lazily started coroutine returning T (or throwing). It starts when awaited, runs on the
// awaiting task (sharing its executor, priority and cancellation) and hands its result back
// without a trip through the executor. Awaited at most once; to run work on its own, give it
// to spawn().
//
// Coroutine lambdas: a lambda's captures live in the lambda object, not in the coroutine
// frame, so never call a temporary coroutine lambda; hand the lambda itself to spawn() or
// addTask(), which keep it alive while its coroutine runs.
//
// Two habits that GCC 12 requires inside a coroutine:
//   - never create a lambda with captures, or any other braced temporary, in the expression
//     that holds a co_await: the compiler destroys it twice. Name it first:
//       auto body = [state](ThrowingTaskGroup<int>& group) -> Task<int> { ... };
//       total = co_await withThrowingTaskGroup<int>(std::move(body));
//   - keep co_await out of initialisers and conditions: declare, then assign.
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { destroy(); }

    auto operator co_await() && noexcept { return Awaiter{handle_}; }
    auto operator co_await() & noexcept { return Awaiter{handle_}; }

private:
    friend class detail::TaskPromise<T>;
    explicit Task(Handle handle) : handle_(handle) {}

    void destroy() {
        if (handle_) handle_.destroy();
    }

    struct Awaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
            handle.promise().setContinuation(awaiting);
            return handle;
        }
        T await_resume() { return handle.promise().outcome().take(); }
        Handle handle;
    };

    Handle handle_;
};

namespace detail {

template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>{std::coroutine_handle<TaskPromise<T>>::from_promise(*this)};
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>{std::coroutine_handle<TaskPromise<void>>::from_promise(*this)};
}

}  // namespace detail
}  // namespace platform
