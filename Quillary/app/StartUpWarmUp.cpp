#include "StartUpWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QDBusConnection>
#include <memory>

#include "platform/tasks/ThreadPool.h"

namespace quillary::program {

template <class Work>
void StartUpWarmUp::start(Work work) {
    std::promise<void> done;
    running_.push_back(done.get_future());
    platform::ThreadPool::shared().post(
        [work = std::move(work), done = std::move(done)]() mutable {
            work();
            done.set_value();
        },
        platform::TaskPriority::high);
}

StartUpWarmUp::StartUpWarmUp() {
    // Fontconfig keeps one current configuration for the process and builds it at most once:
    // whichever of this job and the toolkit comes first builds it, the other finds it built.
    start([] {
        FcInit();
        // Reading the configuration leaves freed memory in this thread's heap, which the main
        // thread cannot reuse: give it back.
        malloc_trim(0);
    });
}

StartUpWarmUp::~StartUpWarmUp() { wait(); }

void StartUpWarmUp::connectSessionBus() {
    // The toolkit opens one session-bus connection for whoever asks first and hands the same
    // to later callers; with no bus it tries to launch one, which takes a while.
    start([] { QDBusConnection::sessionBus(); });
}

void StartUpWarmUp::wait() {
    for (std::future<void>& job : running_) job.wait();
    running_.clear();
}

}  // namespace quillary::program
