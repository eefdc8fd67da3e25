#include "Lazarel/BundleOpener.h"

#include "platform/system/Process.h"

namespace lazarel {

pid_t openApplicationBundle(const std::filesystem::path& bundle) {
    // A group of its own keeps the program out of the job control of the terminal the old one
    // may have been started from, and Lazarel's ending orphans it without a signal. It stays
    // in the old program's session: on a busy machine a new session waited seconds for a
    // processor, and the user with it.
    return platform::launchProcess(platform::ProcessLaunch{
        .executable = platform::bundleExecutable(bundle), .newProcessGroup = true});
}

}  // namespace lazarel
