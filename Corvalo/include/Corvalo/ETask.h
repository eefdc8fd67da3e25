#pragma once

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "Corvalo/FatalError.h"
#include "platform/values/Error.h"
#include "platform/values/Result.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/Task.h"

namespace corvalo {

// The handle of a spawned task whose operation returns Success or fails with one error type,
// Failure. Copies refer to the same task; equality and hashing are the task's identity.
// Dropping every copy neither cancels nor stops the task.
//
//   ETask<int, ParseError> task{[input]() -> platform::Task<int> { co_return parse(input); }};
//   number = co_await task.value();          // or: outcome = co_await task.result();
//
// The operation must fail only with Failure (the runtime's own waits throw
// platform::CancellationError, which an operation turns into its Failure): any other
// exception leaving it stops the process, as a broken contract that the callers of value()
// could not handle.
template <class Success, class Failure>
class ETask {
public:
    using Outcome = platform::Result<Success, Failure>;

    // A regular task: without a priority in the options it inherits the creating task's; with
    // an executor in the options it runs there (the main executor for main-thread work),
    // otherwise on the general thread pool.
    template <class Operation>
    requires std::same_as<std::invoke_result_t<Operation&>, platform::Task<Success>> ETask(
        platform::SpawnOptions options, Operation operation)
        : underlyingTask_(platform::spawn(typed(std::move(operation)), options)) {}

    template <class Operation>
    requires std::same_as<std::invoke_result_t<Operation&>, platform::Task<Success>>
    explicit ETask(Operation operation) : ETask(platform::SpawnOptions{}, std::move(operation)) {}

    // The same, but the task inherits nothing: without a priority it runs at medium priority.
    template <class Operation>
    requires std::same_as<std::invoke_result_t<Operation&>, platform::Task<Success>>
    static ETask detached(platform::SpawnOptions options, Operation operation) {
        return ETask{platform::spawnDetached(typed(std::move(operation)), options)};
    }

    template <class Operation>
    requires std::same_as<std::invoke_result_t<Operation&>, platform::Task<Success>>
    static ETask detached(Operation operation) {
        return detached(platform::SpawnOptions{}, std::move(operation));
    }

    // co_await task.value(): the success value, or the Failure value thrown. Any number of
    // waiters get the same outcome.
    auto value() const { return underlyingTask_.value(); }

    // co_await task.result(): the outcome as a Result; never throws.
    platform::Task<Outcome> result() const { return resultOf(underlyingTask_); }

    // Asks the operation to stop; what it makes of that is its own affair.
    void cancel() const { underlyingTask_.cancel(); }
    bool isCancelled() const { return underlyingTask_.isCancelled(); }

    const platform::JoinHandle<Success>& underlyingTask() const { return underlyingTask_; }

    friend bool operator==(const ETask& a, const ETask& b) {
        return a.underlyingTask_ == b.underlyingTask_;
    }

private:
    explicit ETask(platform::JoinHandle<Success> task) : underlyingTask_(std::move(task)) {}

    template <class Operation>
    static platform::Task<Success> typed(Operation operation) {
        try {
            platform::Task<Success> inner = operation();
            if constexpr (std::is_void_v<Success>) {
                co_await std::move(inner);
            } else {
                co_return co_await std::move(inner);
            }
        } catch (const Failure&) {
            throw;
        } catch (...) {
            fatalError("ETask operation failed with an error outside its failure type: " +
                       platform::describe(std::current_exception()));
        }
    }

    static platform::Task<Outcome> resultOf(platform::JoinHandle<Success> task) {
        try {
            if constexpr (std::is_void_v<Success>) {
                co_await task.value();
                co_return Outcome::success();
            } else {
                co_return Outcome::success(co_await task.value());
            }
        } catch (const Failure& failure) {
            co_return Outcome::failure(failure);
        }
    }

    platform::JoinHandle<Success> underlyingTask_;
};

}  // namespace corvalo

template <class Success, class Failure>
struct std::hash<corvalo::ETask<Success, Failure>> {
    std::size_t operator()(const corvalo::ETask<Success, Failure>& task) const {
        return std::hash<platform::JoinHandle<Success>>{}(task.underlyingTask());
    }
};
