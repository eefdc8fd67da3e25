#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/tasks/StreamSupport.h"

namespace platform {

template <class T>
class ThrowingStream;

namespace detail {

template <class T>
class ThrowingStreamStorage;

}  // namespace detail

// The runtime's buffered stream with one consumer and any number of producers on any threads.
//
//   auto [stream, continuation] = ThrowingStream<int>::makeStream();
//   continuation.yield(1);                  // never blocks; says what became of the element
//   continuation.finish();                  // or finish(error)
//   auto iterator = stream.makeIterator();
//   std::optional<int> next;
//   next = co_await iterator.next();        // 1, then nullopt (or the error thrown)
//
// Elements buffered before the end are delivered before it; an error ends the stream after
// them and is thrown once, later calls return nullopt. The first finish counts. Cancelling the
// consumer's task ends its wait: the stream ends as cancelled, elements still buffered are
// delivered and then nullopt. Dropping every copy of the stream and its iterators cancels it
// the same way. After the end, yields report `terminated` and drop the element.
//
// Termination handlers are called once, on the thread that ended the stream and never under
// its lock, with how it ended; one added after the end is called at once with that.
template <class T>
class ThrowingStream {
public:
    using Element = T;
    using Termination = StreamTermination;
    using TerminationHandler = StreamTerminationHandler;

    // Which elements a buffer keeps when the consumer falls behind. A limit of 0 or less keeps
    // nothing: an element is then accepted only by a consumer already waiting for it.
    class BufferingPolicy {
    public:
        static BufferingPolicy unbounded() { return BufferingPolicy{Kind::unbounded, 0}; }
        // A full buffer refuses the new element.
        static BufferingPolicy bufferingOldest(std::int64_t limit) {
            return BufferingPolicy{Kind::oldest, limit};
        }
        // A full buffer pushes out its oldest element to take the new one.
        static BufferingPolicy bufferingNewest(std::int64_t limit) {
            return BufferingPolicy{Kind::newest, limit};
        }

    private:
        friend class detail::ThrowingStreamStorage<T>;
        enum class Kind { unbounded, oldest, newest };
        BufferingPolicy(Kind kind, std::int64_t limit) : kind(kind), limit(limit) {}
        Kind kind;
        std::int64_t limit;
    };

    // The producers' handle. Copies act on the same stream; any thread may use them.
    class Continuation {
    public:
        YieldResult<T> yield(T element) const { return storage_->yield(std::move(element)); }
        // Ends the stream after the buffered elements; with an error, the consumer receives it
        // after them. Only the first end counts.
        void finish(std::exception_ptr error = nullptr) const {
            storage_->finish(std::move(error));
        }
        void onTermination(TerminationHandler handler) const {
            storage_->addTerminationHandler(std::move(handler));
        }

    private:
        friend class ThrowingStream;
        explicit Continuation(std::shared_ptr<detail::ThrowingStreamStorage<T>> storage)
            : storage_(std::move(storage)) {}
        std::shared_ptr<detail::ThrowingStreamStorage<T>> storage_;
    };

    // The consumer's side; copies share the stream. Only one task may wait in next() at a time.
    class Iterator {
    public:
        // co_await iterator.next(): the next element, nullopt at the end, or the stream's error.
        // The iterator must outlive the await.
        auto next() const {
            return detail::StreamNextAwaiter<T, detail::ThrowingStreamStorage<T>>{
                *context_->storage};
        }

    private:
        friend class ThrowingStream;
        explicit Iterator(std::shared_ptr<typename ThrowingStream::Context> context)
            : context_(std::move(context)) {}
        std::shared_ptr<typename ThrowingStream::Context> context_;
    };

    struct Made;

    // A stream and its continuation.
    static Made makeStream(BufferingPolicy policy = BufferingPolicy::unbounded());

    // Calls `build` with the continuation before returning the stream.
    template <class Build>
    ThrowingStream(BufferingPolicy policy, Build build) : ThrowingStream(policy) {
        build(Continuation{context_->storage});
    }

    Iterator makeIterator() const { return Iterator{context_}; }
    void onTermination(TerminationHandler handler) const {
        context_->storage->addTerminationHandler(std::move(handler));
    }

private:
    // The consumer's side, shared by the stream and its iterators: when the last of them goes,
    // nobody can read any more, and the stream is cancelled.
    struct Context {
        explicit Context(BufferingPolicy policy)
            : storage(std::make_shared<detail::ThrowingStreamStorage<T>>(policy)) {}
        ~Context() { storage->consumerGone(); }
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;
        const std::shared_ptr<detail::ThrowingStreamStorage<T>> storage;
    };

    explicit ThrowingStream(BufferingPolicy policy) : context_(std::make_shared<Context>(policy)) {}

    std::shared_ptr<Context> context_;
};

template <class T>
struct ThrowingStream<T>::Made {
    ThrowingStream stream;
    Continuation continuation;
};

template <class T>
typename ThrowingStream<T>::Made ThrowingStream<T>::makeStream(BufferingPolicy policy) {
    ThrowingStream stream{policy};
    Continuation continuation{stream.context_->storage};
    return Made{std::move(stream), std::move(continuation)};
}

namespace detail {

template <class T>
class ThrowingStreamStorage {
public:
    using Policy = typename ThrowingStream<T>::BufferingPolicy;
    using Slot = Outcome<std::optional<T>>;

    explicit ThrowingStreamStorage(Policy policy) : policy_(policy) {}

    ThrowingStreamStorage(const ThrowingStreamStorage&) = delete;
    ThrowingStreamStorage& operator=(const ThrowingStreamStorage&) = delete;

    YieldResult<T> yield(T element) {
        std::optional<YieldResult<T>> result;
        ParkedConsumer<T> consumer;
        std::optional<T> pushedOut;  // released after the lock
        {
            std::lock_guard guard{mutex_};
            if (termination_) return YieldResult<T>::terminated();
            if (waiting_) {
                // The invariant: a consumer waits only on an empty buffer.
                result = YieldResult<T>::enqueued(freeAfter(0, true));
                consumer = std::move(waiting_);
            } else {
                const std::int64_t count = static_cast<std::int64_t>(pending_.size());
                if (policy_.kind == Policy::Kind::unbounded || count < policy_.limit) {
                    pending_.push_back(std::move(element));
                    return YieldResult<T>::enqueued(freeAfter(count + 1, false));
                }
                if (policy_.kind == Policy::Kind::oldest || policy_.limit <= 0) {
                    return YieldResult<T>::dropped(std::move(element));
                }
                pushedOut.emplace(std::move(pending_.front()));
                pending_.pop_front();
                pending_.push_back(std::move(element));
            }
        }
        if (consumer) {
            consumer.resume(std::move(element));
            return *std::move(result);
        }
        return YieldResult<T>::dropped(*std::move(pushedOut));
    }

    void finish(std::exception_ptr error) { end(StreamTermination::finished(std::move(error))); }

    void consumerCancelled() { end(StreamTermination::cancelled()); }

    // Nobody can read any more: what is buffered goes with the end.
    void consumerGone() {
        std::deque<T> discarded;
        {
            std::lock_guard guard{mutex_};
            discarded.swap(pending_);
        }
        end(StreamTermination::cancelled());
    }

    void addTerminationHandler(StreamTerminationHandler handler) {
        std::optional<StreamTermination> ended;
        {
            std::lock_guard guard{mutex_};
            if (!termination_) {
                handlers_.push_back(std::move(handler));
                return;
            }
            ended = termination_;
        }
        std::vector<StreamTerminationHandler> now;
        now.push_back(std::move(handler));
        runTerminationHandlers(std::move(now), *ended);
    }

    bool takeReady(Slot& slot) {
        std::unique_lock lock{mutex_};
        if (waiting_) secondConsumer(lock);
        return takeLocked(slot);
    }

    bool park(ParkedConsumer<T>& consumer, Slot& slot) {
        std::unique_lock lock{mutex_};
        if (waiting_) secondConsumer(lock);
        if (takeLocked(slot)) return false;
        waiting_ = std::move(consumer);
        return true;
    }

private:
    // The free places left once `count` elements are buffered; a direct hand-over leaves the
    // whole limit.
    std::int64_t freeAfter(std::int64_t count, bool handedOver) const {
        if (policy_.kind == Policy::Kind::unbounded) return YieldResult<T>::unboundedRemaining;
        return handedOver ? policy_.limit : policy_.limit - count;
    }

    bool takeLocked(Slot& slot) {
        if (!pending_.empty()) {
            slot.setValue(std::move(pending_.front()));
            pending_.pop_front();
            return true;
        }
        if (!termination_) return false;
        if (failure_) {
            // Thrown once; after that the stream reports its end.
            slot.setError(std::exchange(failure_, nullptr));
        } else {
            slot.setValue(std::nullopt);
        }
        return true;
    }

    // The lock is released before stopping, so that nothing else hangs on it meanwhile.
    [[noreturn]] static void secondConsumer(std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        detail::secondConsumer("platform::ThrowingStream: next() awaited by a second task");
    }

    // The first end counts; later ones find nothing to do.
    void end(StreamTermination termination) {
        std::vector<StreamTerminationHandler> handlers;
        ParkedConsumer<T> consumer;
        std::exception_ptr failure;
        {
            std::lock_guard guard{mutex_};
            if (termination_) return;
            termination_ = termination;
            failure_ = termination.finishError();
            handlers.swap(handlers_);
            if (waiting_) {
                consumer = std::move(waiting_);
                failure = std::exchange(failure_, nullptr);
            }
        }
        runTerminationHandlers(std::move(handlers), termination);
        if (!consumer) return;
        if (failure) {
            consumer.resumeThrowing(std::move(failure));
        } else {
            consumer.resume(std::nullopt);
        }
    }

    // Apart from the shared count that leads the object, which consumers and producers touch
    // at other times than the lock.
    alignas(64) std::mutex mutex_;
    const Policy policy_;
    std::deque<T> pending_;
    ParkedConsumer<T> waiting_;
    std::optional<StreamTermination> termination_;
    std::exception_ptr failure_;  // still to be thrown to the consumer
    std::vector<StreamTerminationHandler> handlers_;
};

}  // namespace detail
}  // namespace platform
