#pragma once

#include <concepts>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/tasks/Executor.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TaskContext.h"
#include "platform/tasks/ThreadPool.h"

namespace platform {

template <class T>
class JoinHandle;

namespace detail {

template <class T>
struct TaskResultOf;
template <class T>
struct TaskResultOf<Task<T>> {
    using type = T;
};

// A callable that makes the coroutine a task runs.
template <class F>
concept TaskOperation = std::invocable<F&> && requires {
    typename TaskResultOf<std::invoke_result_t<F&>>::type;
};

template <class F>
using OperationResult = typename TaskResultOf<std::invoke_result_t<F&>>::type;

// Keeps `operation` (and with it a lambda's captures) alive in this frame for as long as the
// coroutine it makes runs.
template <class F, class R = OperationResult<F>>
Task<R> invokeOwned(F operation) {
    Task<R> inner = operation();
    co_return co_await std::move(inner);
}

// The frame that drives a spawned task from the executor: it runs the task to its end and
// hands the outcome to its sink. It destroys itself when done.
struct RootCoroutine {
    struct promise_type {
        RootCoroutine get_return_object() noexcept {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

template <class T, class Sink>
RootCoroutine drive(Task<T> task, std::shared_ptr<Sink> sink) {
    Outcome<T> outcome;
    {
        // The task's frame goes before the outcome is announced, so that whatever it owns is
        // released by the time a waiter sees the result.
        Task<T> running = std::move(task);
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                outcome.setValue();
            } else {
                outcome.setValue(co_await std::move(running));
            }
        } catch (...) {
            outcome.setError(std::current_exception());
        }
    }
    sink->complete(std::move(outcome));
}

// Starts `task` on the context's executor; its outcome goes to `sink->complete`.
template <class T, class Sink>
void start(Task<T> task, std::shared_ptr<Sink> sink, std::shared_ptr<TaskContext> context) {
    RootCoroutine root = drive(std::move(task), std::move(sink));
    scheduleResume(std::move(context), root.handle);
}

// The shared state of a spawned task: its context and, once it has ended, its outcome.
template <class T>
class TaskState {
public:
    explicit TaskState(std::shared_ptr<TaskContext> context) : context(std::move(context)) {}

    void complete(Outcome<T> outcome) {
        std::vector<Job> waiters;
        {
            std::lock_guard guard{mutex_};
            outcome_ = std::move(outcome);
            done_ = true;
            waiters.swap(waiters_);
        }
        for (Job& waiter : waiters) waiter();
    }

    // Keeps `waiter` to run (on the completing thread) when the task ends; false, and the job
    // dropped unrun, when it has already ended.
    bool addWaiter(Job waiter) {
        std::lock_guard guard{mutex_};
        if (done_) return false;
        waiters_.push_back(std::move(waiter));
        return true;
    }

    bool isDone() const {
        std::lock_guard guard{mutex_};
        return done_;
    }

    // Only once the task has ended; the outcome never changes after that.
    const Outcome<T>& outcome() const { return outcome_; }

    const std::shared_ptr<TaskContext> context;

private:
    mutable std::mutex mutex_;
    bool done_ = false;
    Outcome<T> outcome_;
    std::vector<Job> waiters_;
};

template <class T>
JoinHandle<T> spawnTask(Task<T> task, TaskPriority priority, Executor* executor) {
    auto context =
        std::make_shared<TaskContext>(executor ? *executor : ThreadPool::shared(), priority);
    auto state = std::make_shared<TaskState<T>>(context);
    start(std::move(task), state, std::move(context));
    return JoinHandle<T>{std::move(state)};
}

}  // namespace detail

// Where and how urgently a spawned task runs. Without an executor it runs on the general
// thread pool.
struct SpawnOptions {
    std::optional<TaskPriority> priority = std::nullopt;
    Executor* executor = nullptr;
};

// The handle of a spawned task. Copies refer to the same task; any number of tasks may await
// its value, each receiving a copy of the same outcome. Dropping every handle neither cancels
// nor stops the task. Equality and hashing are the task's identity.
template <class T>
class JoinHandle {
public:
    // co_await handle.value(): the task's value, or its exception rethrown.
    auto value() const { return ValueAwaiter{state_}; }

    // Requests cancellation; the task sees it through isCancelled() and the cancellable waits.
    void cancel() const { state_->context->stop.request_stop(); }
    bool isCancelled() const { return state_->context->stop.stop_requested(); }
    bool isDone() const { return state_->isDone(); }

    friend bool operator==(const JoinHandle& a, const JoinHandle& b) = default;
    std::size_t hash() const { return std::hash<const void*>{}(state_.get()); }

    // For the runtime's own waits (syncWait).
    const std::shared_ptr<detail::TaskState<T>>& state() const { return state_; }

private:
    template <class U>
    friend JoinHandle<U> detail::spawnTask(Task<U>, TaskPriority, Executor*);
    explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    struct ValueAwaiter {
        bool await_ready() const { return state->isDone(); }
        bool await_suspend(std::coroutine_handle<> waiting) {
            auto context = detail::requireTaskContext();
            auto keep = state;
            return keep->addWaiter([context = std::move(context), waiting]() mutable {
                detail::scheduleResume(std::move(context), waiting);
            });
        }
        T await_resume() const { return state->outcome().get(); }
        std::shared_ptr<detail::TaskState<T>> state;
    };

    std::shared_ptr<detail::TaskState<T>> state_;
};

// Starts a task at once, independent of the caller: it is not cancelled with the caller.
// Unless the options say otherwise it inherits the caller's priority (medium outside any
// task) and runs on the general thread pool.
template <class T>
JoinHandle<T> spawn(Task<T> task, SpawnOptions options = {}) {
    return detail::spawnTask(std::move(task), options.priority.value_or(currentPriority()),
                             options.executor);
}

// The same for a callable that makes the task's coroutine; the callable is kept alive while
// the coroutine runs, so a lambda may capture what the task uses.
template <detail::TaskOperation F>
auto spawn(F operation, SpawnOptions options = {}) {
    return spawn(detail::invokeOwned(std::move(operation)), options);
}

// Like spawn(), but the task inherits nothing from the caller: without a priority in the
// options it runs at medium priority.
template <class T>
JoinHandle<T> spawnDetached(Task<T> task, SpawnOptions options = {}) {
    return detail::spawnTask(std::move(task), options.priority.value_or(TaskPriority::medium),
                             options.executor);
}

template <detail::TaskOperation F>
auto spawnDetached(F operation, SpawnOptions options = {}) {
    return spawnDetached(detail::invokeOwned(std::move(operation)), options);
}

// co_await switchTo(executor): the rest of the current task runs on `executor`.
inline auto switchTo(Executor& executor) {
    struct Awaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) {
            auto context = detail::requireTaskContext();
            context->executor = target;
            detail::scheduleResume(std::move(context), waiting);
        }
        void await_resume() const noexcept {}
        Executor* target;
    };
    return Awaiter{&executor};
}

}  // namespace platform

template <class T>
struct std::hash<platform::JoinHandle<T>> {
    std::size_t operator()(const platform::JoinHandle<T>& handle) const { return handle.hash(); }
};
