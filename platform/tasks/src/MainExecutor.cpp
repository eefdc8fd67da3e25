#include "platform/tasks/MainExecutor.h"

#include <unistd.h>

namespace platform {

MainExecutor& MainExecutor::shared() {
    // The main queue belongs to the process, like its main thread; see the header for why it
    // is never destroyed.
    static MainExecutor* const instance = new MainExecutor;
    return *instance;
}

bool MainExecutor::isMainThread() { return gettid() == getpid(); }

void MainExecutor::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (runOne()) continue;
        std::unique_lock lock{mutex_};
        posted_.wait(lock, [this] { return !queue_.empty(); });
    }
}

void MainExecutor::run() {
    runUntil([this] { return stopRequested_.exchange(false); });
}

void MainExecutor::stop() {
    stopRequested_ = true;
    post([] {});
}

void MainExecutor::setWakeUpHandler(std::function<void()> handler) {
    auto shared =
        handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
    std::lock_guard guard{mutex_};
    wakeUp_ = std::move(shared);
}

void MainExecutor::didPost() {
    std::shared_ptr<const std::function<void()>> wakeUp;
    {
        std::lock_guard guard{mutex_};
        wakeUp = wakeUp_;
    }
    if (wakeUp) (*wakeUp)();
}

}  // namespace platform
