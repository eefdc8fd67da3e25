#pragma once

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/tasks/Outcome.h"
#include "platform/tasks/TaskContext.h"
#include "platform/tasks/TaskErrors.h"

namespace platform {

template <class T, class Body>
class ContinuationAwaiter;

namespace detail {

std::uint64_t nextContinuationId();

template <class T>
class ContinuationState {
public:
    ContinuationState(std::coroutine_handle<> waiting, std::shared_ptr<TaskContext> context,
                      Outcome<T>* slot)
        : id(nextContinuationId()), waiting_(waiting), context_(std::move(context)), slot_(slot) {}

    // The last copy is gone: a waiter nobody resumed fails rather than hang.
    ~ContinuationState() {
        if (claim()) {
            slot_->setError(std::make_exception_ptr(ContinuationDroppedError{}));
            scheduleResume(std::move(context_), waiting_);
        }
    }

    ContinuationState(const ContinuationState&) = delete;
    ContinuationState& operator=(const ContinuationState&) = delete;

    // Only the first caller wins the right to resume.
    bool claim() { return !claimed_.exchange(true); }

    template <class... Args>
    void resumeWithValue(Args&&... args) {
        if (!claim()) return;
        slot_->setValue(std::forward<Args>(args)...);
        scheduleResume(context_, waiting_);
    }

    void resumeWithError(std::exception_ptr error) {
        if (!claim()) return;
        slot_->setError(std::move(error));
        scheduleResume(context_, waiting_);
    }

    const std::uint64_t id;

private:
    std::atomic<bool> claimed_{false};
    std::coroutine_handle<> waiting_;
    std::shared_ptr<TaskContext> context_;
    Outcome<T>* slot_;  // lives in the suspended coroutine's frame
};

}  // namespace detail

// The resumption handle of a task suspended in withContinuation(). Copies refer to the same
// suspension. The first resume counts and later ones are ignored; resuming schedules the task
// on its executor and returns at once. When the last copy goes unresumed, the task fails with
// ContinuationDroppedError.
template <class T>
class Continuation {
public:
    template <class U = T>
    requires(!std::is_void_v<U>) void resume(U value) const {
        state_->resumeWithValue(std::move(value));
    }

    template <class U = T>
    requires std::is_void_v<U>
    void resume() const { state_->resumeWithValue(); }

    void resumeThrowing(std::exception_ptr error) const {
        state_->resumeWithError(std::move(error));
    }

    // Continuations are the same when they resume the same suspension.
    std::uint64_t id() const { return state_->id; }
    friend bool operator==(const Continuation& a, const Continuation& b) {
        return a.id() == b.id();
    }

private:
    template <class U, class Body>
    friend class ContinuationAwaiter;
    explicit Continuation(std::shared_ptr<detail::ContinuationState<T>> state)
        : state_(std::move(state)) {}

    std::shared_ptr<detail::ContinuationState<T>> state_;
};

template <class T, class Body>
class ContinuationAwaiter {
public:
    explicit ContinuationAwaiter(Body body) : body_(std::move(body)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        auto state = std::make_shared<detail::ContinuationState<T>>(
            waiting, detail::requireTaskContext(), &outcome_);
        // Once the body has the continuation this coroutine may be resumed on another thread
        // and this awaiter destroyed, so nothing here touches `this` after handing it over.
        Body body = std::move(body_);
        std::exception_ptr failure;
        try {
            body(Continuation<T>{state});
        } catch (...) {
            failure = std::current_exception();
        }
        // The await fails with the body's exception, unless the body resumed it first. This
        // happens after the handler has ended, so the exception is released only through
        // exception_ptr and never by this thread's catch while the waiter already reads it.
        if (failure) state->resumeWithError(std::move(failure));
    }

    T await_resume() { return outcome_.take(); }

private:
    Body body_;
    detail::Outcome<T> outcome_;
};

// co_await withContinuation<T>(body): suspends the current task and calls body with its
// Continuation<T>; the await returns the value the continuation is resumed with, or throws
// the error it is resumed with.
template <class T, class Body>
ContinuationAwaiter<T, Body> withContinuation(Body body) {
    return ContinuationAwaiter<T, Body>{std::move(body)};
}

}  // namespace platform
