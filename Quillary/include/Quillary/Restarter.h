#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quillary {

// Relaunches the application through Lazarel, the helper in the application's own bundle
// (Contents/MacOS/Lazarel): Lazarel waits for this process to end and starts the bundle
// again. Nothing to make: the operations are static.
class Restarter {
public:
    Restarter() = delete;

    // Starts Lazarel from the bundle of the running program (found from /proc/self/exe), in a
    // process group of its own within this session, and calls `terminate`, which quits the
    // application at once. When Lazarel cannot start, or the bundle is none that it could
    // open again (its Info.plist unreadable or naming no executable program), prints
    // "Failed to launch restart helper: " and the error on standard output and returns that
    // line: the application runs on, and the caller tells the user, who sees no standard
    // output.
    static std::optional<std::string> relaunch(const std::function<void()>& terminate);

    // The same for the bundle at `bundle` and the process `pid`, which Lazarel is told to
    // wait for.
    static std::optional<std::string> relaunch(const std::filesystem::path& bundle,
                                               std::int32_t pid,
                                               const std::function<void()>& terminate);
};

}  // namespace quillary
