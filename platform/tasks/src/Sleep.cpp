#include "platform/tasks/Sleep.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/tasks/TaskErrors.h"
#include "platform/tasks/ThreadPool.h"

namespace platform {

BootClock::time_point BootClock::now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point{std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec}};
}

namespace detail {

namespace {

constexpr std::int64_t maximumNanoseconds = BootClock::duration::max().count();

BootClock::time_point lastPoint() { return BootClock::time_point::max(); }

}  // namespace

BootClock::time_point saturatingDeadline(BootClock::time_point now, unsigned __int128 count,
                                         std::intmax_t num, std::intmax_t den) {
    // count * num / den, rounded up, in 128 bits; anything past the clock's range is its end.
    const auto numerator = static_cast<unsigned __int128>(num);
    const auto denominator = static_cast<unsigned __int128>(den);
    unsigned __int128 product = 0;
    if (__builtin_mul_overflow(count, numerator, &product)) return lastPoint();
    const unsigned __int128 nanoseconds =
        product / denominator + (product % denominator != 0 ? 1 : 0);
    const std::int64_t room = maximumNanoseconds - now.time_since_epoch().count();
    if (nanoseconds >= static_cast<unsigned __int128>(room)) return lastPoint();
    return now + BootClock::duration(static_cast<std::int64_t>(nanoseconds));
}

BootClock::time_point saturatingDeadline(BootClock::time_point now, long double nanoseconds) {
    if (!(nanoseconds > 0)) return now;
    const std::int64_t room = maximumNanoseconds - now.time_since_epoch().count();
    // Compared before any conversion, which would overflow past the room.
    if (nanoseconds >= static_cast<long double>(room)) return lastPoint();
    const auto whole = static_cast<std::int64_t>(std::ceil(nanoseconds));
    return whole >= room ? lastPoint() : now + BootClock::duration(whole);
}

// One suspended sleep. The timer and the cancellation handler race to finish it; the first
// one wins. `phase` settles the other race, between finishing and the suspension itself.
struct Sleeper {
    enum Phase : int { registering, suspended, finished };
    enum class Ending { timer, cancellation, timerFailure };

    Sleeper(std::coroutine_handle<> waiting, std::shared_ptr<TaskContext> context)
        : waiting(waiting), context(std::move(context)) {}

    void finish(Ending how, int error = 0) {
        if (claimed.exchange(true)) return;
        ending = how;
        failure = error;
        if (phase.exchange(finished) == suspended) scheduleResume(context, waiting);
    }

    const std::coroutine_handle<> waiting;
    const std::shared_ptr<TaskContext> context;
    std::atomic<bool> claimed{false};
    // Written by the winner before `phase`, read after it.
    Ending ending = Ending::timer;
    int failure = 0;
    std::atomic<int> phase{registering};
    std::pair<BootClock::time_point, std::uint64_t> key;  // guarded by the timer service
};

namespace {

// The timer could not be read: the error number of the read that failed.
[[noreturn]] void throwTimerFailure(int error) {
    throw std::system_error(error, std::generic_category(), "reading the sleep timer failed");
}

// One thread waiting on a timerfd armed for the earliest deadline. Process-wide because
// sleeps come from any task on any executor and one kernel timer serves them all.
class TimerService {
public:
    static TimerService& shared() {
        // Woken sleepers are scheduled on the pool, so it must outlive this service: built
        // first, it is destroyed last.
        ThreadPool::shared();
        static TimerService service;
        return service;
    }

    // Nothing, or the error number of the read that stopped the timer; the sleeper is not
    // added then.
    int add(BootClock::time_point deadline, const std::shared_ptr<Sleeper>& sleeper) {
        std::lock_guard guard{mutex_};
        if (failure_ != 0) return failure_;
        sleeper->key = {deadline, nextSequence_++};
        auto position = timers_.emplace(sleeper->key, sleeper).first;
        if (position == timers_.begin()) arm(deadline);
        return 0;
    }

    void remove(const std::shared_ptr<Sleeper>& sleeper) {
        std::lock_guard guard{mutex_};
        auto found = timers_.find(sleeper->key);
        if (found != timers_.end() && found->second == sleeper) timers_.erase(found);
    }

private:
    TimerService() : fd_(timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
        thread_ = std::thread{[this] { loop(); }};
    }

    ~TimerService() {
        {
            std::lock_guard guard{mutex_};
            stopping_ = true;
            arm(BootClock::time_point{});
        }
        thread_.join();
        close(fd_);
        // Sleeps still pending at exit are never resumed.
    }

    // Under the lock. A deadline at or before zero would disarm the timer, so it is moved to
    // the first nanosecond, which has passed anyway.
    void arm(BootClock::time_point deadline) {
        auto ns = std::max<std::int64_t>(deadline.time_since_epoch().count(), 1);
        itimerspec spec{};
        spec.it_value.tv_sec = ns / 1'000'000'000;
        spec.it_value.tv_nsec = ns % 1'000'000'000;
        timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    void loop() {
        for (;;) {
            std::uint64_t expirations = 0;
            if (read(fd_, &expirations, sizeof expirations) < 0 && errno != EINTR) {
                // A blocking timerfd fails a read only when something is wrong with it for
                // good: reading again would spin. The timer stops, and every sleep, waiting or
                // to come, ends with the error instead of never.
                fail(errno);
                return;
            }
            std::vector<std::shared_ptr<Sleeper>> due;
            {
                std::lock_guard guard{mutex_};
                if (stopping_) return;
                const auto now = BootClock::now();
                while (!timers_.empty() && timers_.begin()->first.first <= now) {
                    due.push_back(std::move(timers_.begin()->second));
                    timers_.erase(timers_.begin());
                }
                if (!timers_.empty()) arm(timers_.begin()->first.first);
            }
            for (auto& sleeper : due) sleeper->finish(Sleeper::Ending::timer);
        }
    }

    void fail(int error) {
        std::vector<std::shared_ptr<Sleeper>> waiting;
        {
            std::lock_guard guard{mutex_};
            failure_ = error;
            for (auto& [key, sleeper] : timers_) waiting.push_back(std::move(sleeper));
            timers_.clear();
        }
        for (auto& sleeper : waiting) sleeper->finish(Sleeper::Ending::timerFailure, error);
    }

    const int fd_;
    std::mutex mutex_;
    std::map<std::pair<BootClock::time_point, std::uint64_t>, std::shared_ptr<Sleeper>> timers_;
    std::uint64_t nextSequence_ = 0;
    bool stopping_ = false;
    int failure_ = 0;  // the error that stopped the timer
    std::thread thread_;
};

}  // namespace

void CancelSleep::operator()() noexcept {
    TimerService::shared().remove(sleeper);
    sleeper->finish(Sleeper::Ending::cancellation);
}

bool SleepAwaiter::await_suspend(std::coroutine_handle<> waiting) {
    auto context = requireTaskContext();
    if (context->stop.stop_requested()) {
        cancelledBeforeStart_ = true;
        return false;
    }
    auto token = context->stop.get_token();
    sleeper_ = std::make_shared<Sleeper>(waiting, std::move(context));
    if (const int failure = TimerService::shared().add(deadline_, sleeper_)) {
        sleeper_->finish(Sleeper::Ending::timerFailure, failure);
        return false;
    }
    // Runs the handler at once when cancellation arrived since the check above.
    onCancel_.emplace(std::move(token), CancelSleep{sleeper_});
    // From here on the sleep may be finished and this coroutine resumed on another thread.
    Sleeper* sleeper = sleeper_.get();
    return sleeper->phase.exchange(Sleeper::suspended) != Sleeper::finished;
}

void SleepAwaiter::await_resume() {
    // Waits for a cancellation handler still running on another thread.
    onCancel_.reset();
    if (cancelledBeforeStart_ || sleeper_->ending == Sleeper::Ending::cancellation) {
        throw CancellationError{};
    }
    if (sleeper_->ending == Sleeper::Ending::timerFailure) throwTimerFailure(sleeper_->failure);
}

}  // namespace detail
}  // namespace platform
