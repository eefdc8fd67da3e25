#pragma once

#include <sys/types.h>

#include <filesystem>

#include "platform/system/ApplicationBundle.h"

namespace lazarel {

// Starts the application bundle's program in a process group of its own, in the caller's
// session, with no arguments but its name, and returns its process id without waiting for it.
// Throws platform::BundleError when `bundle` is not an application bundle and
// platform::ProcessLaunchError when its program cannot start.
pid_t openApplicationBundle(const std::filesystem::path& bundle);

}  // namespace lazarel
