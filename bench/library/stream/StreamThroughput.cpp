// Elements per second from one producer thread to one consumer through Corvalo's cancellable
// stream (the consumer a task on the runtime's thread pool), against a plain queue guarded by a
// mutex and a condition variable (the consumer a thread), measured in the same run. The
// runtime's own buffered stream is measured beside them for reference.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Corvalo/AsyncCancellableThrowingStream.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/SyncWait.h"
#include "platform/tasks/ThrowingStream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kElements = 2'000'000;
constexpr int kRounds = 5;

// Seconds from the producer's start to the consumer's last element; the sum guards against a
// lost or invented element.
template <class Run>
double timed(Run run) {
    const auto start = Clock::now();
    const std::int64_t sum = run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (sum != kElements * (kElements - 1) / 2) throw std::runtime_error("elements were lost");
    return seconds;
}

std::int64_t plainQueue() {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::int64_t> queue;
    bool done = false;
    std::thread producer{[&] {
        for (std::int64_t i = 0; i < kElements; ++i) {
            {
                std::lock_guard guard{mutex};
                queue.push_back(i);
            }
            ready.notify_one();
        }
        {
            std::lock_guard guard{mutex};
            done = true;
        }
        ready.notify_one();
    }};
    std::int64_t sum = 0;
    while (true) {
        std::unique_lock lock{mutex};
        ready.wait(lock, [&] { return !queue.empty() || done; });
        if (queue.empty()) break;
        sum += queue.front();
        queue.pop_front();
    }
    producer.join();
    return sum;
}

// Any stream with makeStream, yield, finish and an awaitable next().
template <class Stream, class Made>
std::int64_t throughStream(Made made) {
    auto consumer = platform::spawn([stream = made.stream]() -> platform::Task<std::int64_t> {
        std::int64_t sum = 0;
        auto iterator = stream.makeIterator();
        while (true) {
            std::optional<std::int64_t> next;
            next = co_await iterator.next();
            if (!next) break;
            sum += *next;
        }
        co_return sum;
    });
    std::thread producer{[continuation = made.continuation] {
        for (std::int64_t i = 0; i < kElements; ++i) continuation.yield(i);
        continuation.finish();
    }};
    const std::int64_t sum = platform::syncWait(consumer);
    producer.join();
    return sum;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    using Cancellable = corvalo::AsyncCancellableThrowingStream<std::int64_t>;
    using Runtime = platform::ThrowingStream<std::int64_t>;
    std::vector<double> plain, cancellable, runtime;
    try {
        for (int round = 0; round < kRounds; ++round) {
            plain.push_back(timed(plainQueue));
            cancellable.push_back(timed([] {
                return throughStream<Cancellable>(Cancellable::makeStream(
                    Cancellable::BufferingPolicy::unbounded(),
                    std::make_exception_ptr(std::runtime_error("cancelled"))));
            }));
            runtime.push_back(timed([] { return throughStream<Runtime>(Runtime::makeStream()); }));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "stream throughput: %s\n", error.what());
        return 1;
    }
    const double plainRate = kElements / median(plain);
    const double cancellableRate = kElements / median(cancellable);
    const double runtimeRate = kElements / median(runtime);
    std::printf(
        "stream throughput, one producer thread and one consumer, %lld elements, median of %d\n",
        static_cast<long long>(kElements), kRounds);
    std::printf("  mutex + condition variable queue   %12.0f elements/s\n", plainRate);
    std::printf(
        "  AsyncCancellableThrowingStream     %12.0f elements/s  ratio %.2f (target >= 0.50)\n",
        cancellableRate, cancellableRate / plainRate);
    std::printf("  platform::ThrowingStream           %12.0f elements/s  ratio %.2f\n", runtimeRate,
                runtimeRate / plainRate);
    return 0;
}
