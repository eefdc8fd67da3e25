#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include "platform/tasks/Outcome.h"
#include "platform/tasks/TaskContext.h"

// Pieces shared by the single-consumer streams: what a yield reports, how a stream ended, the
// parked consumer and the awaiter behind every stream's next().
namespace platform {

// What a producer learns from a non-blocking yield: the element was taken (with the free
// places left in the buffer after it), refused (the refused element comes back; for a policy
// that keeps the newest elements it is the oldest one, pushed out), or the stream has ended.
template <class T>
class YieldResult {
public:
    // The free places an unbounded buffer reports.
    static constexpr std::int64_t unboundedRemaining = std::numeric_limits<std::int64_t>::max();

    enum class Kind { enqueued, dropped, terminated };

    static YieldResult enqueued(std::int64_t remaining) { return YieldResult{Enqueued{remaining}}; }
    static YieldResult dropped(T element) { return YieldResult{Dropped{std::move(element)}}; }
    static YieldResult terminated() { return YieldResult{Terminated{}}; }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    // Only for enqueued.
    std::int64_t remaining() const { return std::get<Enqueued>(value_).remaining; }
    // Only for dropped.
    const T& droppedElement() const { return std::get<Dropped>(value_).element; }

    friend bool operator==(const YieldResult& a, const YieldResult& b) = default;

private:
    struct Enqueued {
        std::int64_t remaining;
        friend bool operator==(const Enqueued&, const Enqueued&) = default;
    };
    struct Dropped {
        T element;
        friend bool operator==(const Dropped&, const Dropped&) = default;
    };
    struct Terminated {
        friend bool operator==(const Terminated&, const Terminated&) = default;
    };

    explicit YieldResult(std::variant<Enqueued, Dropped, Terminated> value)
        : value_(std::move(value)) {}

    std::variant<Enqueued, Dropped, Terminated> value_;
};

// How a stream ended, as its termination handlers hear it: finished by a producer (with the
// error it finished with, if any), or cancelled from the consumer's side.
class StreamTermination {
public:
    static StreamTermination finished(std::exception_ptr error = nullptr) {
        return StreamTermination{false, std::move(error)};
    }
    static StreamTermination cancelled() { return StreamTermination{true, nullptr}; }

    bool isCancelled() const { return cancelled_; }
    // cancelled: a new CancellationError; finished: the error it finished with, or null.
    std::exception_ptr error() const;
    // The error of a finished termination as given, without making one for cancelled.
    const std::exception_ptr& finishError() const { return error_; }

private:
    StreamTermination(bool cancelled, std::exception_ptr error)
        : cancelled_(cancelled), error_(std::move(error)) {}

    bool cancelled_;
    std::exception_ptr error_;
};

using StreamTerminationHandler = std::function<void(const StreamTermination&)>;

namespace detail {

// Calls the handlers in order with `termination`, never under a stream's lock. A handler must
// not throw: the stream has no caller to hand the error to (it may be running in a destructor
// or a cancellation handler), so an escaping exception stops the process.
void runTerminationHandlers(std::vector<StreamTerminationHandler> handlers,
                            const StreamTermination& termination) noexcept;

// Stops the process: a stream's next() was awaited by a second task while one already waits.
[[noreturn]] void secondConsumer(const char* message) noexcept;

}  // namespace detail

// A consumer suspended in a stream's next(), kept by the stream under its own lock. The stream
// takes it out under the lock and resumes it after unlocking; resuming schedules the consumer
// on its executor and returns at once. Resumed at most once: resuming empties it.
template <class T>
class ParkedConsumer {
public:
    using Slot = detail::Outcome<std::optional<T>>;

    ParkedConsumer() = default;
    ParkedConsumer(std::coroutine_handle<> waiting, std::shared_ptr<TaskContext> context,
                   Slot* slot)
        : waiting_(waiting), context_(std::move(context)), slot_(slot) {}

    ParkedConsumer(ParkedConsumer&& other) noexcept
        : waiting_(std::exchange(other.waiting_, {})),
          context_(std::move(other.context_)),
          slot_(std::exchange(other.slot_, nullptr)) {}
    ParkedConsumer& operator=(ParkedConsumer&& other) noexcept {
        waiting_ = std::exchange(other.waiting_, {});
        context_ = std::move(other.context_);
        slot_ = std::exchange(other.slot_, nullptr);
        return *this;
    }

    explicit operator bool() const { return static_cast<bool>(waiting_); }

    // An element, or null for the end.
    void resume(std::optional<T> element) {
        slot_->setValue(std::move(element));
        wake();
    }
    void resumeThrowing(std::exception_ptr error) {
        slot_->setError(std::move(error));
        wake();
    }

private:
    void wake() {
        slot_ = nullptr;
        detail::scheduleResume(std::move(context_), std::exchange(waiting_, {}));
    }

    std::coroutine_handle<> waiting_;
    std::shared_ptr<TaskContext> context_;
    Slot* slot_ = nullptr;  // lives in the suspended consumer's frame
};

namespace detail {

// The awaiter of a stream's next(). The stream's storage answers three calls:
//   bool takeReady(Slot& slot): under its lock, when an element or the end is there for the
//     consumer, puts it (or the error) into the slot and returns true;
//   bool park(ParkedConsumer<T>& consumer, Slot& slot): under its lock, the same, or keeps the
//     consumer (returning true) to resume it later;
//   void consumerCancelled(): the consumer's task was cancelled; any thread.
// An already cancelled task calls consumerCancelled before looking for an element; otherwise
// a cancellation during the wait calls it on the cancelling thread. An element that is ready
// is taken without suspending.
//
// Like any awaiter made by a member function, it refers to the storage without owning it: the
// iterator that made it must outlive the await (as it does in `co_await iterator.next()`).
// Sharing ownership here would cost an atomic count change per element on a cache line that
// the producers' lock lives next to.
template <class T, class Storage>
class StreamNextAwaiter {
public:
    using Slot = detail::Outcome<std::optional<T>>;

    explicit StreamNextAwaiter(Storage& storage) : storage_(&storage) {}

    bool await_ready() {
        if (isCancelled()) storage_->consumerCancelled();
        return storage_->takeReady(slot_);
    }

    bool await_suspend(std::coroutine_handle<> waiting) {
        auto context = requireTaskContext();
        onCancel_.emplace(context->stop.get_token(), Cancel{storage_});
        ParkedConsumer<T> consumer{waiting, std::move(context), &slot_};
        // Once parked, another thread may resume this consumer and destroy the awaiter, so
        // nothing here touches `this` afterwards.
        return storage_->park(consumer, slot_);
    }

    std::optional<T> await_resume() {
        // Waits for a cancellation handler still running on another thread, which uses the
        // storage and this awaiter's registration.
        onCancel_.reset();
        return slot_.take();
    }

private:
    struct Cancel {
        Storage* storage;
        void operator()() noexcept { storage->consumerCancelled(); }
    };

    Storage* storage_;
    Slot slot_;
    std::optional<std::stop_callback<Cancel>> onCancel_;
};

}  // namespace detail
}  // namespace platform
