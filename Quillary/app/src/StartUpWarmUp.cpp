#include "StartUpWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <QDBusConnection>

namespace quillary::program {

StartUpWarmUp::StartUpWarmUp() {
    thread_ = std::thread([connect = connect_.get_future()]() mutable {
        // Fontconfig keeps one current configuration for the process: a caller that comes
        // once it is built finds it built. One that comes while it is still being built does
        // not wait but builds its own, and the later of the two is dropped, so the toolkit
        // gains only from what this thread has finished before it asks.
        FcInit();
        // The toolkit opens one session-bus connection for whoever asks first and hands the
        // same to later callers; with no bus it tries to launch one, which takes a while.
        if (connect.get()) QDBusConnection::sessionBus();
        // What this thread allocated and freed is kept by its malloc arena for later use; the
        // program's threads seldom come to that arena, so its free pages go back now.
        malloc_trim(0);
    });
}

StartUpWarmUp::~StartUpWarmUp() { wait(); }

void StartUpWarmUp::tellWhetherToConnect(bool connect) {
    if (told_) return;
    told_ = true;
    connect_.set_value(connect);
}

void StartUpWarmUp::connectSessionBus() { tellWhetherToConnect(true); }

void StartUpWarmUp::wait() {
    const bool toolkitStarted = told_;
    tellWhetherToConnect(false);
    if (!thread_.joinable()) return;
    thread_.join();
    // The toolkit's font database frees the configuration when it goes; a program that stops
    // before starting the toolkit leaves it to this.
    if (!toolkitStarted) FcFini();
}

}  // namespace quillary::program
