#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/tasks/ManualExecutor.h"

namespace platform {

// The program's main queue: jobs posted from any thread run one after another, in the order
// posted, on the thread that drives the queue, which is the process's main thread.
//
// Usage:
//   MainExecutor::shared().post([] { /* runs later on the main thread */ });
//   spawn(work(), {.executor = &MainExecutor::shared()});  // a task bound to the main thread
//
// Driving it:
//   - a command-line program or a test calls run() (until stop()) or runUntil(condition);
//     syncWait() called on the main thread drives it as well;
//   - a program with its own event loop installs a wake-up handler, which is called on the
//     posting thread after every post, and answers it by calling runPending() on the main
//     thread, for instance through a queued invocation of its event loop.
class MainExecutor final : public ManualExecutor {
public:
    MainExecutor() = default;

    // The process's main queue. Never destroyed: other threads may still post to it while
    // the process exits, and what is left unrun then is simply dropped.
    static MainExecutor& shared();

    // Whether the caller runs on the process's initial thread.
    static bool isMainThread();

    // Runs jobs as they arrive, sleeping while there are none, until `done` answers true.
    // `done` is asked before the first job, after every job and after every wake-up, on the
    // driving thread; whoever makes it true from another thread posts a job (any job) so
    // that the loop looks again.
    void runUntil(const std::function<bool()>& done);
    // Runs jobs until stop() is called.
    void run();
    // Ends the current (or next) run(); safe from any thread, including from a job.
    void stop();

    // The handler is called after every post, on the posting thread, outside any lock of
    // the executor. An empty function removes it.
    void setWakeUpHandler(std::function<void()> handler);

protected:
    void didPost() override;

private:
    std::atomic<bool> stopRequested_{false};
    std::shared_ptr<const std::function<void()>> wakeUp_;  // guarded by mutex_
};

}  // namespace platform
