#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "Corvalo/ContinuationProxy.h"
#include "Corvalo/ETask.h"
#include "Corvalo/TypeName.h"
#include "platform/values/Error.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/Continuation.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TaskErrors.h"
#include "platform/tasks/TaskGroup.h"

namespace corvalo {

// A failure type that can report a passed time limit and a cancelled wait with values of its
// own, so that the caller of a TimeoutTask sees nothing but its own failure type.
template <class Failure>
concept TimedOutError =
    std::derived_from<Failure, platform::Error> && std::copy_constructible<Failure> && requires {
    { Failure::timedOut() } -> std::same_as<Failure>;
    { Failure::cancelled() } -> std::same_as<Failure>;
};

namespace detail {

// Stops the process: an error outside the failure type came out of a race whose operation
// is allowed to fail only with that type.
[[noreturn]] void failWithForeignError(const std::string& failureTypeName,
                                       std::exception_ptr error);

}  // namespace detail

// Runs an operation in a task of its own, bounded by a time limit counted on the boot clock
// from the moment the race starts. The task ends with the operation's value, its own Failure,
// Failure::timedOut() when the limit passes first, or Failure::cancelled().
//
// With waitsForCancelledOperation the operation runs as a child of the race and a time-out is
// reported only once the cancelled operation has ended; without it the operation runs in a
// task of its own, the time-out is reported at once and the operation's late outcome dropped.
//
//   TimeoutTask<Reply, FetchError> fetch{std::nullopt, 2s, false, [url]() { return get(url); }};
//   reply = co_await fetch.value();
//
// Copies share the one task; equality and hashing are those of the underlying ETask.
template <class Success, TimedOutError Failure>
class TimeoutTask {
public:
    using Outcome = typename ETask<Success, Failure>::Outcome;
    using Duration = platform::BootClock::duration;

    // `operation` is a callable returning platform::Task<Success>, called once, on any
    // thread of the pool; it fails only with Failure, or with the runtime's
    // CancellationError, which the caller receives as Failure::cancelled(). Anything else
    // leaving it stops the process, as a broken contract.
    template <class Operation>
    requires std::same_as<std::invoke_result_t<Operation&>, platform::Task<Success>> TimeoutTask(
        std::optional<platform::TaskPriority> priority, Duration timeout,
        bool waitsForCancelledOperation, Operation operation)
        : underlyingTask_({.priority = priority},
                          body(timeout, waitsForCancelledOperation, std::move(operation))) {}

    template <class Operation>
    requires std::same_as<std::invoke_result_t<Operation&>, platform::Task<Success>>
    static TimeoutTask detached(std::optional<platform::TaskPriority> priority, Duration timeout,
                                bool waitsForCancelledOperation, Operation operation) {
        return TimeoutTask{ETask<Success, Failure>::detached(
            {.priority = priority},
            body(timeout, waitsForCancelledOperation, std::move(operation)))};
    }

    auto value() const { return underlyingTask_.value(); }
    platform::Task<Outcome> result() const { return underlyingTask_.result(); }
    bool isCancelled() const { return underlyingTask_.isCancelled(); }
    void cancel() const { underlyingTask_.cancel(); }

    const ETask<Success, Failure>& underlyingTask() const { return underlyingTask_; }

    friend bool operator==(const TimeoutTask& a, const TimeoutTask& b) {
        return a.underlyingTask_ == b.underlyingTask_;
    }

private:
    using Proxy = ContinuationProxy<Success, Failure>;

    explicit TimeoutTask(ETask<Success, Failure> task) : underlyingTask_(std::move(task)) {}

    // The task's body: a callable that the ETask keeps alive while the race runs.
    template <class Operation>
    static auto body(Duration timeout, bool waitsForCancelledOperation, Operation operation) {
        auto shared = std::make_shared<Operation>(std::move(operation));
        return [timeout, waitsForCancelledOperation, shared]() {
            return race(timeout, waitsForCancelledOperation, shared);
        };
    }

    template <class Operation>
    static platform::Task<Success> race(Duration timeout, bool waitsForCancelledOperation,
                                        std::shared_ptr<Operation> operation) {
        std::exception_ptr failure;
        try {
            if (waitsForCancelledOperation) {
                platform::Task<Success> inner = childRace(timeout, std::move(operation));
                co_return co_await std::move(inner);
            } else {
                platform::Task<Success> inner = proxyRace(timeout, std::move(operation));
                co_return co_await std::move(inner);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        convert(failure);
    }

    // What the race failed with, as the caller's failure type.
    [[noreturn]] static void convert(std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Failure&) {
            throw;
        } catch (const platform::CancellationError&) {
            throw Failure::cancelled();
        } catch (...) {
            detail::failWithForeignError(typeName<Failure>(), std::current_exception());
        }
    }

    static platform::BootClock::time_point deadlineAfter(Duration timeout) {
        auto now = platform::BootClock::now();
        // A limit too far to count is no limit.
        if (timeout > platform::BootClock::time_point::max() - now) {
            return platform::BootClock::time_point::max();
        }
        return now + timeout;
    }

    // Never delivers a value. In the child race a cancelled sleep also counts as the time-out,
    // so that cancelling the whole task ends the race with whichever child finishes first.
    static platform::Task<Success> timer(Duration timeout, bool cancellationIsTimeout) {
        auto deadline = deadlineAfter(timeout);
        try {
            co_await platform::sleepUntil(deadline);
        } catch (const platform::CancellationError&) {
            if (!cancellationIsTimeout) throw;
        }
        throw Failure::timedOut();
    }

    // The first child to end decides; the group then waits for the other to end as well.
    template <class Operation>
    static platform::Task<Success> childRace(Duration timeout,
                                             std::shared_ptr<Operation> operation) {
        auto raceBody =
            [timeout,
             operation](platform::ThrowingTaskGroup<Success>& group) -> platform::Task<Success> {
            group.addTask([operation]() { return (*operation)(); });
            group.addTask([timeout]() { return timer(timeout, true); });
            return firstOf(group);
        };
        co_return co_await platform::withThrowingTaskGroup<Success>(std::move(raceBody));
    }

    // The outcome of the first child to end; the rest are cancelled.
    static platform::Task<Success> firstOf(platform::ThrowingTaskGroup<Success>& group) {
        typename platform::ThrowingTaskGroup<Success>::NextResult first{};
        first = co_await group.next();
        group.cancelAll();
        if (!first) throw Failure::timedOut();
        if constexpr (!std::is_void_v<Success>) {
            co_return std::move(*first);
        }
    }

    template <class Operation>
    static platform::Task<Success> proxyRace(Duration timeout,
                                             std::shared_ptr<Operation> operation) {
        auto proxy = std::make_shared<Proxy>();
        auto deliver = [operation, proxy]() { return deliverOutcome(operation, proxy); };
        auto operationTask = platform::spawn(std::move(deliver));
        auto raceBody =
            [timeout, proxy, operationTask](
                platform::ThrowingTaskGroup<Success>& group) -> platform::Task<Success> {
            group.addTask([proxy, operationTask]() { return awaitProxy(proxy, operationTask); });
            group.addTask([timeout]() { return timer(timeout, false); });
            return firstOf(group);
        };
        co_return co_await platform::withThrowingTaskGroup<Success>(std::move(raceBody));
    }

    // The operation task: hands the operation's outcome to the proxy, which keeps the first.
    template <class Operation>
    static platform::Task<void> deliverOutcome(std::shared_ptr<Operation> operation,
                                               std::shared_ptr<Proxy> proxy) {
        try {
            platform::Task<Success> inner = (*operation)();
            if constexpr (std::is_void_v<Success>) {
                co_await std::move(inner);
                proxy->resume();
            } else {
                proxy->resumeReturning(co_await std::move(inner));
            }
        } catch (...) {
            // The same conversion as the race's own: an operation that lets the runtime's
            // cancellation error out has been cancelled.
            std::exception_ptr error = std::current_exception();
            try {
                convert(error);
            } catch (const Failure& failure) {
                proxy->resumeThrowing(failure);
            }
        }
    }

    // The waiting child. Its cancellation (a time-out, or the whole task cancelled) stops the
    // operation task without waiting for it and ends the wait with cancelled().
    template <class OperationTask>
    static platform::Task<Success> awaitProxy(std::shared_ptr<Proxy> proxy,
                                              OperationTask operationTask) {
        auto onCancel = [proxy, operationTask]() noexcept {
            operationTask.cancel();
            proxy->resumeThrowing(Failure::cancelled());
        };
        platform::Task<Success> wait = attachTo(proxy);
        co_return co_await platform::withCancellationHandler(std::move(wait), std::move(onCancel));
    }

    static platform::Task<Success> attachTo(std::shared_ptr<Proxy> proxy) {
        auto attach = [proxy](platform::Continuation<Success> waiter) {
            proxy->attachContinuation(std::move(waiter));
        };
        co_return co_await platform::withContinuation<Success>(std::move(attach));
    }

    ETask<Success, Failure> underlyingTask_;
};

}  // namespace corvalo

template <class Success, class Failure>
struct std::hash<corvalo::TimeoutTask<Success, Failure>> {
    std::size_t operator()(const corvalo::TimeoutTask<Success, Failure>& task) const {
        return std::hash<corvalo::ETask<Success, Failure>>{}(task.underlyingTask());
    }
};
