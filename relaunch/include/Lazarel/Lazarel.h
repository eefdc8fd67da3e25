#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/tasks/Task.h"

namespace lazarel {

// The relaunch command: wait until the process `watchPID` has ended, wait one second more,
// then start the application bundle `app` again.
struct Lazarel {
    std::int32_t watchPID = 0;
    // Absolute. It names a directory in so many words when it ends in a separator (it has no
    // filename()); opening does not depend on that.
    std::filesystem::path app;

    // Throws platform::BundleError, before it waits, when `app` is not an application bundle;
    // std::system_error when the process cannot be watched, and platform::ProcessLaunchError
    // when the bundle's program cannot start. Runs in a task: it suspends while it waits and
    // sleeps.
    platform::Task<void> run() const;
};

}  // namespace lazarel
