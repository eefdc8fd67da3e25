#include "Lazarel/BundleOpener.h"

#include "platform/system/Process.h"

namespace lazarel {

pid_t openApplicationBundle(const std::filesystem::path& bundle) {
    return platform::launchProcess(platform::ProcessLaunch{
        .executable = platform::bundleExecutable(bundle), .newSession = true});
}

}  // namespace lazarel
