#pragma once

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <stop_token>

#include "platform/tasks/TaskContext.h"
#include "platform/tasks/TaskErrors.h"

namespace platform {

// The monotonic clock that keeps counting while the machine is suspended (CLOCK_BOOTTIME).
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

namespace detail {

struct Sleeper;

struct CancelSleep {
    std::shared_ptr<Sleeper> sleeper;
    void operator()() noexcept;
};

class SleepAwaiter {
public:
    explicit SleepAwaiter(BootClock::time_point deadline) : deadline_(deadline) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting);
    // Throws CancellationError when the sleep was cancelled.
    void await_resume();

private:
    BootClock::time_point deadline_;
    bool cancelledBeforeStart_ = false;
    std::shared_ptr<Sleeper> sleeper_;
    std::optional<std::stop_callback<CancelSleep>> onCancel_;
};

}  // namespace detail

// co_await sleepUntil(deadline): suspends the current task until the boot clock reaches
// `deadline` (at once for a past deadline). Cancelling the task ends the sleep at once with
// CancellationError, as does a task whose cancellation was requested before.
inline detail::SleepAwaiter sleepUntil(BootClock::time_point deadline) {
    return detail::SleepAwaiter{deadline};
}

// co_await sleepFor(duration): sleepUntil(now + duration).
template <class Rep, class Period>
detail::SleepAwaiter sleepFor(std::chrono::duration<Rep, Period> duration) {
    return sleepUntil(BootClock::now() + std::chrono::ceil<BootClock::duration>(duration));
}

}  // namespace platform
