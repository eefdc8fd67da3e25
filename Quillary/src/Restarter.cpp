#include "Quillary/Restarter.h"

#include <unistd.h>

#include <exception>
#include <string>

#include "Quillary/Console.h"
#include "platform/system/ApplicationBundle.h"
#include "platform/values/Error.h"
#include "platform/system/MainBundle.h"
#include "platform/system/Process.h"

namespace quillary {

namespace {

std::string reportFailure() {
    std::string line =
        "Failed to launch restart helper: " + platform::describe(std::current_exception());
    printLine(line);
    return line;
}

}  // namespace

std::optional<std::string> Restarter::relaunch(const std::function<void()>& terminate) {
    std::filesystem::path bundle;
    try {
        bundle = platform::mainBundleLocation();
    } catch (...) {
        return reportFailure();
    }
    return relaunch(bundle, static_cast<std::int32_t>(getpid()), terminate);
}

std::optional<std::string> Restarter::relaunch(const std::filesystem::path& bundle,
                                               std::int32_t pid,
                                               const std::function<void()>& terminate) {
    // The order of the arguments is Lazarel's command line; the environment, the working
    // directory and the standard streams are inherited. Lazarel gets a process group of its
    // own: a program that leads its terminal's session (`xterm -e`, `exec` in a shell) hangs
    // up the terminal's foreground group as it exits, which would end a Lazarel left in that
    // group before the relaunch. It stays in the session, which a busy machine schedules at
    // once where a new session waits.
    const platform::ProcessLaunch helper{
        .executable = bundle / "Contents" / "MacOS" / "Lazarel",
        .arguments = {"--watch-pid", std::to_string(pid), "--app", bundle.string()},
        .newProcessGroup = true};
    try {
        // Looked at before the application quits, which it cannot undo: a helper that cannot
        // start, or a bundle that it could not open once this process has gone, would leave
        // the user with no application at all.
        platform::requireExecutableFile(helper.executable);
        platform::bundleExecutable(bundle);
        platform::launchProcess(helper);
    } catch (...) {
        return reportFailure();
    }
    terminate();
    return std::nullopt;
}

}  // namespace quillary
