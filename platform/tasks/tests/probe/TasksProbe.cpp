// A program for the runtime's tests that must run in a process of their own, because they end
// it or break what the whole process shares. The first argument names the scenario; the exit
// status and standard output tell how it went.
//
//   exit-from-worker   a job of the shared pool calls exit(7) while the main thread waits
//   timer-read-error   the sleep timer's descriptor is made unreadable; later sleeps must
//                      fail with the error instead of hanging (status 0 when they do)
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/Sleep.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/SyncWait.h"

namespace {

using namespace std::chrono_literals;

platform::Task<void> sleepFor(std::chrono::milliseconds duration) {
    co_await platform::sleepFor(duration);
}

int exitFromWorker() {
    // The timer service too is destroyed at exit, on the calling thread.
    platform::syncWait(sleepFor(1ms));
    platform::spawnDetached([]() -> platform::Task<void> {
        std::exit(7);
        co_return;
    });
    for (;;) pause();
}

// The descriptor of the process's one timerfd, or -1.
int timerDescriptor() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == "anon_inode:[timerfd]") {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

int timerReadError() {
    // A sleep in progress, so that the timer is armed: however far the timer's thread has
    // got, it reads the broken descriptor within the sleep's time.
    platform::ManualExecutor executor;
    auto pending = platform::spawn(sleepFor(200ms), {.executor = &executor});
    executor.runUntilIdle();
    const int timer = timerDescriptor();
    const int unreadable = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The timer's thread may already be blocked reading the timer itself, which the dup2
    // below does not reach; and on a slow machine the sleep's expiry may have been read
    // already, leaving that read blocked on a disarmed timer for good. The original stays
    // open so it can be fired at once: the read returns and the next one meets the broken
    // descriptor, however far the thread had got.
    const int original = timer < 0 ? -1 : dup(timer);
    if (timer < 0 || unreadable < 0 || original < 0 || dup2(unreadable, timer) < 0) {
        std::puts("cannot break the timer");
        return 2;
    }
    itimerspec now{};
    now.it_value.tv_nsec = 1;
    timerfd_settime(original, 0, &now, nullptr);
    // The sleep in progress ends, by the timer it was armed on or with the error.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pending.isDone() && std::chrono::steady_clock::now() < deadline) {
        if (executor.runUntilIdle() == 0) std::this_thread::sleep_for(1ms);
    }
    if (!pending.isDone()) {
        std::puts("the sleep in progress never ended");
        return 1;
    }
    // By now the timer's thread has read the broken descriptor, or is about to. The later
    // sleep is long so that a slow thread cannot find it due on its way to that read.
    try {
        platform::syncWait(sleepFor(1h));
        std::puts("a later sleep ended normally");
        return 1;
    } catch (const std::system_error& error) {
        std::printf("a later sleep failed: %s\n", error.what());
        return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "exit-from-worker") return exitFromWorker();
    if (scenario == "timer-read-error") return timerReadError();
    std::puts("unknown scenario");
    return 2;
}
