#include "platform/tasks/Sleep.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// One suspended sleep. The timer and the cancellation handler race to finish it; the first
// one wins. `phase` settles the other race, between finishing and the suspension itself.
struct Sleeper {
    enum Phase : int { registering, suspended, finished };

    Sleeper(std::coroutine_handle<> waiting, std::shared_ptr<TaskContext> context)
        : waiting(waiting), context(std::move(context)) {}

    void finish(bool byCancellation) {
        if (claimed.exchange(true)) return;
        cancelled = byCancellation;
        if (phase.exchange(finished) == suspended) scheduleResume(context, waiting);
    }

    const std::coroutine_handle<> waiting;
    const std::shared_ptr<TaskContext> context;
    std::atomic<bool> claimed{false};
    bool cancelled = false;  // written by the winner before `phase`, read after it
    std::atomic<int> phase{registering};
    std::pair<BootClock::time_point, std::uint64_t> key;  // guarded by the timer service
};

namespace {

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

    void add(BootClock::time_point deadline, const std::shared_ptr<Sleeper>& sleeper) {
        std::lock_guard guard{mutex_};
        sleeper->key = {deadline, nextSequence_++};
        auto position = timers_.emplace(sleeper->key, sleeper).first;
        if (position == timers_.begin()) arm(deadline);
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
            if (read(fd_, &expirations, sizeof expirations) < 0 && errno != EINTR) continue;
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
            for (auto& sleeper : due) sleeper->finish(false);
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::map<std::pair<BootClock::time_point, std::uint64_t>, std::shared_ptr<Sleeper>> timers_;
    std::uint64_t nextSequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

void CancelSleep::operator()() noexcept {
    TimerService::shared().remove(sleeper);
    sleeper->finish(true);
}

bool SleepAwaiter::await_suspend(std::coroutine_handle<> waiting) {
    auto context = requireTaskContext();
    if (context->stop.stop_requested()) {
        cancelledBeforeStart_ = true;
        return false;
    }
    auto token = context->stop.get_token();
    sleeper_ = std::make_shared<Sleeper>(waiting, std::move(context));
    TimerService::shared().add(deadline_, sleeper_);
    // Runs the handler at once when cancellation arrived since the check above.
    onCancel_.emplace(std::move(token), CancelSleep{sleeper_});
    // From here on the sleep may be finished and this coroutine resumed on another thread.
    Sleeper* sleeper = sleeper_.get();
    return sleeper->phase.exchange(Sleeper::suspended) != Sleeper::finished;
}

void SleepAwaiter::await_resume() {
    // Waits for a cancellation handler still running on another thread.
    onCancel_.reset();
    if (cancelledBeforeStart_ || sleeper_->cancelled) throw CancellationError{};
}

}  // namespace detail
}  // namespace platform
