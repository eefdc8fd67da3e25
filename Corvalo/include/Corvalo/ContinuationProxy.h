#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "Corvalo/ContinuationProxyError.h"
#include "Corvalo/MutexLock.h"
#include "platform/values/Result.h"
#include "platform/tasks/Continuation.h"

namespace corvalo {

// Hands exactly one outcome (a Success value or a Failure error) to exactly one suspended
// waiter, whichever of the two arrives first, from any threads in either order. Share it by
// reference (std::shared_ptr) between the waiting and the producing side.
//
// The waiting side suspends through the runtime and attaches its continuation:
//   value = co_await platform::withContinuation<Success>(
//       [&proxy](platform::Continuation<Success> waiter) { proxy->attachContinuation(waiter); });
// and the producing side calls resumeReturning / resumeThrowing / resume, at any time.
//
// The first outcome counts; later ones are dropped. Attaching the continuation that is already
// attached (or was already resumed) again changes nothing. Any other waiter is failed at once
// with ContinuationProxyError, as is a waiter still attached when the proxy is destroyed, so
// no waiter is left suspended for ever.
//
// The state changes under the proxy's lock; the waiter is resumed after the lock is released,
// and resuming only schedules it on its executor. So nothing a waiter (or a cancellation
// handler that calls back into the proxy) does can deadlock against the lock.
template <class Success, class Failure>
class ContinuationProxy {
public:
    using Outcome = platform::Result<Success, Failure>;
    using Waiter = platform::Continuation<Success>;

    ContinuationProxy() = default;
    ContinuationProxy(const ContinuationProxy&) = delete;
    ContinuationProxy& operator=(const ContinuationProxy&) = delete;

    ~ContinuationProxy() {
        if (auto* stored = std::get_if<AwaitingResult>(&state_)) {
            refuse(stored->waiter, ContinuationProxyError::Case::proxyDestroyed);
        }
    }

    // The waiter arrives.
    void attachContinuation(Waiter waiter) {
        std::optional<Outcome> outcome;
        std::optional<ContinuationProxyError::Case> refusal;
        lock_.withLock([&] {
            if (std::holds_alternative<AwaitingInput>(state_)) {
                state_ = AwaitingResult{waiter};
            } else if (auto* stored = std::get_if<AwaitingContinuation>(&state_)) {
                outcome.emplace(std::move(stored->outcome));
                state_ = Completed{waiter.id()};
            } else if (auto* attached = std::get_if<AwaitingResult>(&state_)) {
                if (attached->waiter != waiter) {
                    refusal = ContinuationProxyError::Case::anotherWaiterAttached;
                }
            } else if (std::get<Completed>(state_).waiterId != waiter.id()) {
                refusal = ContinuationProxyError::Case::alreadyCompleted;
            }
        });
        if (outcome) {
            deliver(waiter, std::move(*outcome));
        } else if (refusal) {
            refuse(waiter, *refusal);
        }
    }

    // The outcome arrives; the proxy keeps its own copy until the waiter comes.
    void resumeWithResult(Outcome outcome) {
        std::optional<Waiter> waiter;
        lock_.withLock([&] {
            if (std::holds_alternative<AwaitingInput>(state_)) {
                state_ = AwaitingContinuation{std::move(outcome)};
            } else if (auto* attached = std::get_if<AwaitingResult>(&state_)) {
                waiter.emplace(std::move(attached->waiter));
                state_ = Completed{waiter->id()};
            }
        });
        if (waiter) deliver(*waiter, std::move(outcome));
    }

    template <class S = Success>
    requires(!std::is_void_v<S>) void resumeReturning(S value) {
        resumeWithResult(Outcome::success(std::move(value)));
    }

    template <class S = Success>
    requires std::is_void_v<S>
    void resume() { resumeWithResult(Outcome::success()); }

    void resumeThrowing(Failure error) { resumeWithResult(Outcome::failure(std::move(error))); }

    // Snapshots: another thread may change the state right after.
    bool isCompleted() const {
        return lock_.withLock([&] { return std::holds_alternative<Completed>(state_); });
    }
    bool needsContinuation() const {
        return lock_.withLock([&] {
            return std::holds_alternative<AwaitingInput>(state_) ||
                   std::holds_alternative<AwaitingContinuation>(state_);
        });
    }
    bool needsResult() const {
        return lock_.withLock([&] {
            return std::holds_alternative<AwaitingInput>(state_) ||
                   std::holds_alternative<AwaitingResult>(state_);
        });
    }

private:
    struct AwaitingContinuation {
        Outcome outcome;
    };
    struct AwaitingResult {
        Waiter waiter;
    };
    struct AwaitingInput {};
    struct Completed {
        std::uint64_t waiterId;  // the waiter that was resumed
    };

    // A failure reaches the waiter as a thrown exception of the Failure type itself.
    static void deliver(const Waiter& waiter, Outcome outcome) {
        if (outcome.isFailure()) {
            waiter.resumeThrowing(std::make_exception_ptr(outcome.error()));
        } else if constexpr (std::is_void_v<Success>) {
            waiter.resume();
        } else {
            waiter.resume(std::move(outcome).value());
        }
    }

    static void refuse(const Waiter& waiter, ContinuationProxyError::Case why) {
        waiter.resumeThrowing(std::make_exception_ptr(ContinuationProxyError{why}));
    }

    mutable MutexLock lock_;
    std::variant<AwaitingInput, AwaitingContinuation, AwaitingResult, Completed> state_;
};

}  // namespace corvalo
