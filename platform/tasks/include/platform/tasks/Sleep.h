#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <ratio>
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

namespace detail {

// `now` plus a positive count of units of num/den nanoseconds, rounded up; the clock's last
// point when the sum lies beyond it.
BootClock::time_point saturatingDeadline(BootClock::time_point now, unsigned __int128 count,
                                         std::intmax_t num, std::intmax_t den);
// The same for a floating-point number of nanoseconds; `now` when it is not positive (or not a
// number).
BootClock::time_point saturatingDeadline(BootClock::time_point now, long double nanoseconds);

// `now` plus `duration` on the boot clock, rounded up to whole nanoseconds: `now` for a
// duration of zero or less, and the clock's last point for one that would pass it, instead of
// an overflow that would wrap round into the past.
template <class Rep, class Period>
BootClock::time_point deadlineAfter(BootClock::time_point now,
                                    std::chrono::duration<Rep, Period> duration) {
    if constexpr (std::chrono::treat_as_floating_point_v<Rep>) {
        return saturatingDeadline(now,
                                  std::chrono::duration<long double, std::nano>(duration).count());
    } else {
        if (!(duration > duration.zero())) return now;
        using Nanoseconds = std::ratio_divide<Period, std::nano>;
        return saturatingDeadline(now, static_cast<unsigned __int128>(duration.count()),
                                  Nanoseconds::num, Nanoseconds::den);
    }
}

}  // namespace detail

// co_await sleepFor(duration): sleepUntil(now + duration), where a duration too long for the
// clock sleeps until its last point (never, in practice).
template <class Rep, class Period>
detail::SleepAwaiter sleepFor(std::chrono::duration<Rep, Period> duration) {
    return sleepUntil(detail::deadlineAfter(BootClock::now(), duration));
}

}  // namespace platform
