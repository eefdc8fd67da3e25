#pragma once

#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "platform/tasks/Spawn.h"

namespace platform {

template <class T>
class ThrowingTaskGroup;

namespace detail {

template <class T>
struct GroupRunner;

struct RequestStop {
    std::stop_source target;
    void operator()() noexcept { target.request_stop(); }
};

template <class T>
class GroupState {
public:
    explicit GroupState(const std::shared_ptr<TaskContext>& parent)
        : priority(parent->priority),
          // A cancelled parent cancels the group, and with it every child.
          parentLink_(std::in_place, parent->stop.get_token(), RequestStop{stop}) {}

    // A child has ended.
    void complete(Outcome<T> outcome) {
        std::coroutine_handle<> waiting;
        std::shared_ptr<TaskContext> context;
        {
            std::lock_guard guard{mutex_};
            finished_.push_back(std::move(outcome));
            --running_;
            if (waiting_ && (!waitingForAll_ || running_ == 0)) {
                waiting = std::exchange(waiting_, {});
                context = std::move(waitingContext_);
            }
        }
        if (waiting) scheduleResume(std::move(context), waiting);
    }

    void childStarted() {
        std::lock_guard guard{mutex_};
        ++running_;
    }

    // Parks the group's owner until a child ends (or, for all, until none runs); false when
    // there is no need to wait.
    bool park(std::coroutine_handle<> waiting, std::shared_ptr<TaskContext> context, bool all) {
        std::lock_guard guard{mutex_};
        if (running_ == 0 || (!all && !finished_.empty())) return false;
        waiting_ = waiting;
        waitingContext_ = std::move(context);
        waitingForAll_ = all;
        return true;
    }

    std::optional<Outcome<T>> takeFinished() {
        std::lock_guard guard{mutex_};
        if (finished_.empty()) return std::nullopt;
        Outcome<T> outcome = std::move(finished_.front());
        finished_.pop_front();
        return outcome;
    }

    void discardFinished() {
        std::lock_guard guard{mutex_};
        finished_.clear();
    }

    bool isEmpty() const {
        std::lock_guard guard{mutex_};
        return running_ == 0 && finished_.empty();
    }

    void unlinkParent() { parentLink_.reset(); }

    const std::stop_source stop;
    const TaskPriority priority;

private:
    mutable std::mutex mutex_;
    std::deque<Outcome<T>> finished_;
    std::size_t running_ = 0;
    std::coroutine_handle<> waiting_;
    std::shared_ptr<TaskContext> waitingContext_;
    bool waitingForAll_ = false;
    std::optional<std::stop_callback<RequestStop>> parentLink_;
};

}  // namespace detail

// The children of one task, run concurrently on the general thread pool. Results come back
// in the order in which children end. A group exists only inside withThrowingTaskGroup(), which
// waits for every child before it returns.
template <class T>
class ThrowingTaskGroup {
public:
    using NextResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    ThrowingTaskGroup(const ThrowingTaskGroup&) = delete;
    ThrowingTaskGroup& operator=(const ThrowingTaskGroup&) = delete;
    ~ThrowingTaskGroup() { state_->unlinkParent(); }

    // Starts a child. It shares the group's cancellation and, unless a priority is given,
    // the priority of the group's task.
    void addTask(Task<T> task, std::optional<TaskPriority> priority = std::nullopt) {
        auto context = std::make_shared<TaskContext>(
            ThreadPool::shared(), priority.value_or(state_->priority), state_->stop);
        state_->childStarted();
        detail::start(std::move(task), state_, std::move(context));
    }

    template <detail::TaskOperation F>
    void addTask(F operation, std::optional<TaskPriority> priority = std::nullopt) {
        addTask(detail::invokeOwned(std::move(operation)), priority);
    }

    // co_await group.next(): the outcome of the next child to end: its value (true for void
    // children), or its exception rethrown; nullopt (false) when no child is left.
    auto next() { return NextAwaiter{state_}; }

    void cancelAll() { state_->stop.request_stop(); }
    bool isCancelled() const { return state_->stop.stop_requested(); }
    // No child running and no result left to take.
    bool isEmpty() const { return state_->isEmpty(); }

private:
    friend struct detail::GroupRunner<T>;

    explicit ThrowingTaskGroup(const std::shared_ptr<TaskContext>& parent)
        : state_(std::make_shared<detail::GroupState<T>>(parent)) {}

    struct NextAwaiter {
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiting) {
            auto keep = state;
            return keep->park(waiting, detail::requireTaskContext(), all);
        }
        NextResult await_resume() {
            if (all) {
                state->discardFinished();
                return NextResult{};
            }
            auto outcome = state->takeFinished();
            if (!outcome) return NextResult{};
            if constexpr (std::is_void_v<T>) {
                outcome->take();
                return true;
            } else {
                return outcome->take();
            }
        }
        std::shared_ptr<detail::GroupState<T>> state;
        bool all = false;
    };

    // Waits until no child runs, dropping their outcomes.
    auto drain() { return NextAwaiter{state_, true}; }

    std::shared_ptr<detail::GroupState<T>> state_;
};

namespace detail {

template <class T>
struct GroupRunner {
    template <class R, class Body>
    static Task<R> run(Body body) {
        ThrowingTaskGroup<T> group{requireTaskContext()};
        Outcome<R> outcome;
        try {
            Task<R> inner = body(group);
            if constexpr (std::is_void_v<R>) {
                co_await std::move(inner);
                outcome.setValue();
            } else {
                outcome.setValue(co_await std::move(inner));
            }
        } catch (...) {
            outcome.setError(std::current_exception());
        }
        if (outcome.error()) group.cancelAll();
        co_await group.drain();
        co_return outcome.take();
    }
};

}  // namespace detail

// co_await withThrowingTaskGroup<T>(body): runs body(group), a callable returning a Task,
// and returns what it returns. The group always drains: after the body returns, every child
// still running is awaited and its outcome dropped; when the body throws, the remaining
// children are cancelled and awaited first, then the body's exception is rethrown.
template <class T, class Body>
auto withThrowingTaskGroup(Body body) {
    using R =
        typename detail::TaskResultOf<std::invoke_result_t<Body&, ThrowingTaskGroup<T>&>>::type;
    return detail::GroupRunner<T>::template run<R>(std::move(body));
}

}  // namespace platform
