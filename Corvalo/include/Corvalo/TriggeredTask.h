#pragma once

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "Corvalo/ContinuationProxy.h"
#include "Corvalo/ETask.h"
#include "Corvalo/HashCombine.h"
#include "platform/values/Error.h"
#include "platform/tasks/Continuation.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TaskErrors.h"

namespace corvalo {

// How a triggered task failed: cancelled before its operation began, or the operation's own
// failure.
template <class Success, class Failure>
class TriggeredTaskError : public platform::Error {
public:
    static TriggeredTaskError cancelled() { return TriggeredTaskError{std::nullopt}; }
    static TriggeredTaskError failed(Failure failure) {
        return TriggeredTaskError{std::move(failure)};
    }

    bool isCancelled() const { return !failure_; }
    // The operation's failure, or null for cancelled.
    const Failure* failure() const { return failure_ ? &*failure_ : nullptr; }

    std::string description() const override {
        if (!failure_) return "TriggeredTaskError.cancelled";
        return "TriggeredTaskError.failed(" +
               platform::describe(std::make_exception_ptr(*failure_)) + ")";
    }

    friend bool operator==(const TriggeredTaskError& a,
                           const TriggeredTaskError& b) requires std::equality_comparable<Failure> {
        return a.failure_ == b.failure_;
    }

private:
    explicit TriggeredTaskError(std::optional<Failure> failure) : failure_(std::move(failure)) {}

    std::optional<Failure> failure_;
};

// A task that is started at once but begins its operation only when trigger() is called.
// cancel() before that ends it with TriggeredTaskError::cancelled() and the operation never
// runs; whichever of the two reaches the task first decides. A task neither triggered nor
// cancelled waits for ever, with everyone waiting for its value: cancel what you will not
// trigger.
//
//   TriggeredTask<Report, ScanError> scan{std::nullopt, [dir]() { return scanFolder(dir); }};
//   ...
//   report = co_await scan.triggerAndWaitForValue();
//
// Copies share the one task.
template <class Success, class Failure>
class TriggeredTask {
public:
    using Error = TriggeredTaskError<Success, Failure>;
    using Outcome = typename ETask<Success, Error>::Outcome;

    // `operation` is a callable returning platform::Task<Success>, called at most once, on any
    // thread of the pool; it fails only with Failure.
    template <class Operation>
    requires std::same_as<std::invoke_result_t<Operation&>, platform::Task<Success>> TriggeredTask(
        std::optional<platform::TaskPriority> priority, Operation operation)
        : continuation_(std::make_shared<Proxy>()),
          underlyingTask_({.priority = priority}, body(continuation_, std::move(operation))) {}

    template <class Operation>
    requires std::same_as<std::invoke_result_t<Operation&>, platform::Task<Success>>
    static TriggeredTask detached(std::optional<platform::TaskPriority> priority,
                                  Operation operation) {
        auto proxy = std::make_shared<Proxy>();
        auto task = ETask<Success, Error>::detached({.priority = priority},
                                                    body(proxy, std::move(operation)));
        return TriggeredTask{std::move(proxy), std::move(task)};
    }

    // Lets the operation begin; returns at once.
    void trigger() const { continuation_->resume(); }

    // Ends a task whose operation has not begun with cancelled(); in any case requests the
    // task's cancellation, which a running operation may heed.
    void cancel() const {
        continuation_->resumeThrowing(platform::CancellationError{});
        underlyingTask_.cancel();
    }

    bool isCancelled() const { return underlyingTask_.isCancelled(); }

    // Waiting never triggers the task.
    auto value() const { return underlyingTask_.value(); }
    platform::Task<Outcome> result() const { return underlyingTask_.result(); }

    auto triggerAndWaitForValue() const {
        trigger();
        return value();
    }
    platform::Task<Outcome> triggerAndWaitForResult() const {
        trigger();
        return result();
    }

    const ETask<Success, Error>& underlyingTask() const { return underlyingTask_; }

private:
    using Proxy = ContinuationProxy<void, platform::CancellationError>;

    TriggeredTask(std::shared_ptr<Proxy> proxy, ETask<Success, Error> task)
        : continuation_(std::move(proxy)), underlyingTask_(std::move(task)) {}

    template <class Operation>
    static auto body(std::shared_ptr<Proxy> proxy, Operation operation) {
        auto shared = std::make_shared<Operation>(std::move(operation));
        return [proxy, shared]() { return run(proxy, shared); };
    }

    // Only the proxy ends the wait: a cancellation that reaches the task another way does not.
    template <class Operation>
    static platform::Task<Success> run(std::shared_ptr<Proxy> proxy,
                                       std::shared_ptr<Operation> operation) {
        bool triggered = false;
        try {
            auto attach = [proxy](platform::Continuation<void> waiter) {
                proxy->attachContinuation(std::move(waiter));
            };
            co_await platform::withContinuation<void>(std::move(attach));
            triggered = true;
        } catch (...) {
        }
        if (!triggered) throw Error::cancelled();
        try {
            platform::Task<Success> inner = (*operation)();
            co_return co_await std::move(inner);
        } catch (const Failure& failure) {
            throw Error::failed(failure);
        }
    }

    std::shared_ptr<Proxy> continuation_;
    ETask<Success, Error> underlyingTask_;
};

}  // namespace corvalo

template <class Success, class Failure>
requires requires(const Failure& failure) { std::hash<Failure>{}(failure); }
struct std::hash<corvalo::TriggeredTaskError<Success, Failure>> {
    std::size_t operator()(const corvalo::TriggeredTaskError<Success, Failure>& error) const {
        if (const Failure* failure = error.failure()) {
            return corvalo::hashCombine(corvalo::hashCombine(0, std::size_t{1}), *failure);
        }
        return corvalo::hashCombine(0, std::size_t{0});
    }
};
