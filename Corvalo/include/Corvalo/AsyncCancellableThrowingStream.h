#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Corvalo/FatalError.h"
#include "Corvalo/MutexLock.h"
#include "platform/values/Result.h"
#include "platform/tasks/StreamSupport.h"
#include "platform/tasks/TaskErrors.h"

namespace corvalo {

template <class Element>
class AsyncCancellableThrowingStream;

namespace detail {
template <class Element>
class CancellableStreamStorage;
}  // namespace detail

// A single-consumer asynchronous sequence with a producer handle. Producers push through a
// Continuation from any threads without blocking; one consumer task pulls with an Iterator and
// suspends while nothing is buffered.
//
//   auto [stream, continuation] = AsyncCancellableThrowingStream<int>::makeStream(
//       AsyncCancellableThrowingStream<int>::BufferingPolicy::limited(8),
//       std::make_exception_ptr(StopError{}));
//   continuation.yield(1);                    // YieldResult; throws CancellationError once ended
//   continuation.finish();                    // or finish(error)
//   auto iterator = stream.makeIterator();
//   next = co_await iterator.next();          // 1, then nullopt (or an error thrown)
//
// The stream ends when a producer finishes it (the first end counts), when the consumer's task
// is cancelled while it waits or before it asks (the consumer then receives
// errorOnCancellation), when cancel() is called, or when every copy of the stream and its
// iterators is gone. Buffered elements always come before the end. A failure reaches the
// consumer twice when it ended a wait, once otherwise; then the stream reports its end.
// A bounded buffer keeps its oldest elements and refuses new ones when full.
//
// Termination handlers run once each, on the thread that ended the stream and never under its
// lock; one registered after the end waits for the next finish or cancel, or for the last
// reference to go (then it hears `cancelled`). A second task awaiting next() while one waits
// stops the process.
template <class Element>
class AsyncCancellableThrowingStream {
public:
    using Termination = platform::StreamTermination;
    using TerminationHandler = platform::StreamTerminationHandler;
    using YieldResult = platform::YieldResult<Element>;

    class BufferingPolicy {
    public:
        // At most `limit` buffered elements; 0 or less buffers nothing, and an element is then
        // accepted only by a consumer already waiting.
        static BufferingPolicy limited(std::int64_t limit) { return BufferingPolicy{limit}; }
        static BufferingPolicy unbounded() { return BufferingPolicy{std::nullopt}; }

        std::optional<std::int64_t> limit() const { return limit_; }

    private:
        explicit BufferingPolicy(std::optional<std::int64_t> limit) : limit_(limit) {}
        std::optional<std::int64_t> limit_;
    };

    // The producers' handle; copies act on the same stream.
    class Continuation {
    public:
        // Throws platform::CancellationError once the stream has ended; the element is dropped.
        YieldResult yield(Element element) const { return storage_->yield(std::move(element)); }
        // For element types that carry no data.
        template <class E = Element>
        requires(std::is_empty_v<E>&& std::is_default_constructible_v<E>) YieldResult yield()
        const { return storage_->yield(E{}); }
        // A success is yielded; a failure finishes the stream with its error and gives
        // `terminated` without ever throwing.
        YieldResult yieldWith(platform::Result<Element> result) const {
            if (result.isSuccess()) return storage_->yield(std::move(result).value());
            storage_->finish(result.error());
            return YieldResult::terminated();
        }
        // Never throws; only the first end counts.
        void finish(std::exception_ptr error = nullptr) const {
            storage_->finish(std::move(error));
        }
        void onTermination(TerminationHandler handler) const {
            storage_->addTerminationHandler(std::move(handler));
        }

    private:
        friend class AsyncCancellableThrowingStream;
        explicit Continuation(std::shared_ptr<detail::CancellableStreamStorage<Element>> storage)
            : storage_(std::move(storage)) {}
        std::shared_ptr<detail::CancellableStreamStorage<Element>> storage_;
    };

    class Iterator {
    public:
        // co_await iterator.next(): the next element, nullopt at the end, or the stream's error.
        // The wait parks the task without holding any thread; the task resumes on its own
        // executor. The iterator must outlive the await.
        auto next() const {
            return platform::detail::StreamNextAwaiter<Element,
                                                       detail::CancellableStreamStorage<Element>>{
                *context_->storage};
        }

    private:
        friend class AsyncCancellableThrowingStream;
        explicit Iterator(std::shared_ptr<typename AsyncCancellableThrowingStream::Context> c)
            : context_(std::move(c)) {}
        std::shared_ptr<typename AsyncCancellableThrowingStream::Context> context_;
    };

    struct Made;

    // `build` is called once with the continuation, before the constructor returns.
    template <class Build>
    AsyncCancellableThrowingStream(BufferingPolicy bufferingPolicy,
                                   std::exception_ptr errorOnCancellation, Build build)
        : AsyncCancellableThrowingStream(bufferingPolicy, std::move(errorOnCancellation)) {
        build(Continuation{context_->storage});
    }

    static Made makeStream(BufferingPolicy bufferingPolicy, std::exception_ptr errorOnCancellation);

    Iterator makeIterator() const { return Iterator{context_}; }

    const std::exception_ptr& errorOnCancellation() const {
        return context_->storage->errorOnCancellation;
    }

    // Ends the stream from the consumer's side: handlers hear finished(errorOnCancellation) and
    // a waiting consumer fails with it.
    void cancel() const { context_->storage->cancel(context_->storage->errorOnCancellation); }
    // The same with the given error; with none, handlers hear `cancelled` and the consumer gets
    // the end.
    void cancel(std::exception_ptr error) const { context_->storage->cancel(std::move(error)); }

    void onTermination(TerminationHandler handler) const {
        context_->storage->addTerminationHandler(std::move(handler));
    }

private:
    // The consumer's side, shared by the stream values and their iterators; when the last goes
    // nobody can read any more and the stream is cancelled.
    struct Context {
        explicit Context(std::shared_ptr<detail::CancellableStreamStorage<Element>> storage)
            : storage(std::move(storage)) {}
        ~Context() { storage->cancel(nullptr); }
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;
        const std::shared_ptr<detail::CancellableStreamStorage<Element>> storage;
    };

    AsyncCancellableThrowingStream(BufferingPolicy bufferingPolicy,
                                   std::exception_ptr errorOnCancellation)
        : context_(
              std::make_shared<Context>(std::make_shared<detail::CancellableStreamStorage<Element>>(
                  bufferingPolicy.limit(), std::move(errorOnCancellation)))) {}

    std::shared_ptr<Context> context_;
};

template <class Element>
struct AsyncCancellableThrowingStream<Element>::Made {
    AsyncCancellableThrowingStream stream;
    Continuation continuation;
};

template <class Element>
typename AsyncCancellableThrowingStream<Element>::Made
AsyncCancellableThrowingStream<Element>::makeStream(BufferingPolicy bufferingPolicy,
                                                    std::exception_ptr errorOnCancellation) {
    AsyncCancellableThrowingStream stream{bufferingPolicy, std::move(errorOnCancellation)};
    Continuation continuation{stream.context_->storage};
    return Made{std::move(stream), std::move(continuation)};
}

namespace detail {

// The shared state of one stream, guarded by its own lock. The lock is held only for a few
// checks and one buffer change; handlers and the consumer's resumption run after it is released,
// on the thread that caused them.
template <class Element>
class CancellableStreamStorage {
public:
    using YieldResult = platform::YieldResult<Element>;
    using Termination = platform::StreamTermination;
    using Slot = platform::detail::Outcome<std::optional<Element>>;

    CancellableStreamStorage(std::optional<std::int64_t> limit,
                             std::exception_ptr errorOnCancellation)
        : errorOnCancellation(std::move(errorOnCancellation)), limit_(limit) {}

    // The last producer and the consumer's side are gone.
    ~CancellableStreamStorage() { runTerminationHandlers(Termination::cancelled()); }

    CancellableStreamStorage(const CancellableStreamStorage&) = delete;
    CancellableStreamStorage& operator=(const CancellableStreamStorage&) = delete;

    YieldResult yield(Element element) {
        std::optional<YieldResult> result;
        platform::ParkedConsumer<Element> consumer;
        std::optional<Element> handed;
        {
            std::lock_guard guard{lock_};
            if (end_ != End::open) {
                throw platform::CancellationError{};
            }
            const std::int64_t count = static_cast<std::int64_t>(pending_.size());
            if (waiting_ && count == 0) {
                // Handed over directly: the element never occupies the buffer.
                result = YieldResult::enqueued(limit_.value_or(YieldResult::unboundedRemaining));
                handed.emplace(std::move(element));
            } else if (limit_ && count >= *limit_) {
                result = YieldResult::dropped(std::move(element));
            } else {
                pending_.push_back(std::move(element));
                result = YieldResult::enqueued(limit_ ? *limit_ - (count + 1)
                                                      : YieldResult::unboundedRemaining);
            }
            if (waiting_) {
                // A waiting consumer finds an empty buffer, so this serves only a state the
                // invariant rules out: the oldest element goes to it.
                consumer = std::move(waiting_);
                if (!handed) {
                    handed.emplace(std::move(pending_.front()));
                    pending_.pop_front();
                }
            }
        }
        if (consumer) consumer.resume(std::move(handed));
        return *std::move(result);
    }

    void finish(std::exception_ptr error) {
        std::vector<platform::StreamTerminationHandler> handlers;
        platform::ParkedConsumer<Element> consumer;
        std::optional<Element> handed;
        std::exception_ptr failure;
        {
            std::lock_guard guard{lock_};
            handlers.swap(handlers_);
            if (end_ == End::open) {
                end_ = error ? End::failed : End::finished;
                failure_ = error;
            }
            if (waiting_) {
                consumer = std::move(waiting_);
                if (!pending_.empty()) {
                    // Ruled out by the invariant, kept correct all the same.
                    handed.emplace(std::move(pending_.front()));
                    pending_.pop_front();
                } else if (end_ == End::failed) {
                    // The failure stays: the next call hands it over once more.
                    failure = failure_;
                }
            }
        }
        platform::detail::runTerminationHandlers(std::move(handlers), Termination::finished(error));
        if (!consumer) return;
        if (failure) {
            consumer.resumeThrowing(std::move(failure));
        } else {
            consumer.resume(std::move(handed));
        }
    }

    // With an error, handlers hear finished(error) and the stream fails with it; with none
    // they hear `cancelled` and the stream ends normally, unless it had ended before.
    void cancel(std::exception_ptr error) {
        runTerminationHandlers(error ? Termination::finished(error) : Termination::cancelled());
        finish(std::move(error));
    }

    void consumerCancelled() { cancel(errorOnCancellation); }

    // Not called at once after the end: the next finish, cancel or the release calls it.
    void addTerminationHandler(platform::StreamTerminationHandler handler) {
        std::lock_guard guard{lock_};
        handlers_.push_back(std::move(handler));
    }

    bool takeReady(Slot& slot) {
        std::unique_lock guard{lock_};
        if (waiting_) secondConsumer(guard);
        return takeLocked(slot);
    }

    bool park(platform::ParkedConsumer<Element>& consumer, Slot& slot) {
        std::unique_lock guard{lock_};
        if (waiting_) secondConsumer(guard);
        if (takeLocked(slot)) return false;
        waiting_ = std::move(consumer);
        return true;
    }

    const std::exception_ptr errorOnCancellation;

private:
    enum class End { open, failed, finished };

    void runTerminationHandlers(const Termination& termination) {
        std::vector<platform::StreamTerminationHandler> handlers;
        {
            std::lock_guard guard{lock_};
            handlers.swap(handlers_);
        }
        platform::detail::runTerminationHandlers(std::move(handlers), termination);
    }

    // An element, or the end: a failure is handed over once more and then the stream reports
    // a normal end.
    bool takeLocked(Slot& slot) {
        if (!pending_.empty()) {
            slot.setValue(std::move(pending_.front()));
            pending_.pop_front();
            return true;
        }
        if (end_ == End::open) return false;
        if (end_ == End::failed) {
            end_ = End::finished;
            slot.setError(std::exchange(failure_, nullptr));
        } else {
            slot.setValue(std::nullopt);
        }
        return true;
    }

    [[noreturn]] static void secondConsumer(std::unique_lock<MutexLock>& guard) {
        guard.unlock();
        fatalError("attempt to await next() on more than one task");
    }

    // Apart from the shared count that leads the object, which consumers and producers touch
    // at other times than the lock.
    alignas(64) MutexLock lock_;
    const std::optional<std::int64_t> limit_;
    std::deque<Element> pending_;
    platform::ParkedConsumer<Element> waiting_;
    End end_ = End::open;
    std::exception_ptr failure_;
    std::vector<platform::StreamTerminationHandler> handlers_;
};

}  // namespace detail
}  // namespace corvalo
