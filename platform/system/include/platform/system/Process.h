#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/values/Error.h"

namespace platform {

// A program that could not be started.
class ProcessLaunchError : public Error {
public:
    ProcessLaunchError(std::filesystem::path executable, int errorNumber)
        : executable_(std::move(executable)), errorNumber_(errorNumber) {}

    const std::filesystem::path& executable() const { return executable_; }
    // The operating system's error number (ENOENT, EACCES, ...).
    int errorNumber() const { return errorNumber_; }

    // "cannot start <executable>: <the system's text for the error number>"
    std::string description() const override;
    std::int64_t code() const override { return errorNumber_; }

private:
    std::filesystem::path executable_;
    int errorNumber_;
};

// What to start: an executable file named by its path (never looked up on the PATH), with
// arguments handed over one by one (never through a shell).
struct ProcessLaunch {
    std::filesystem::path executable;
    // The arguments after the program's name; the name (argv[0]) is the executable's path.
    std::vector<std::string> arguments = {};
    // Start the program in a session of its own, detached from the launcher's terminal and
    // process group, as a program opened from the desktop would be.
    bool newSession = false;
    // Start the program in a process group of its own within the launcher's session: out of
    // reach of the terminal's job control (its interrupt and hang-up go to the foreground
    // group), yet scheduled with the launcher's session. Where the kernel gives each session
    // a scheduling group of its own, a new session's first moments can wait seconds for a
    // processor while the older groups' tasks keep the processors busy. Implied by newSession.
    bool newProcessGroup = false;
};

// Throws the ProcessLaunchError that starting the file would most likely end in, when it is not
// a regular file that this process may execute (ENOENT, EACCES, ...). It does not look inside:
// a file that is no program passes, and fails only when it is started.
void requireExecutableFile(const std::filesystem::path& executable);

// Starts the program and returns its process id at once. It inherits the environment, the
// working directory and the standard streams; signal dispositions and the signal mask start
// at their defaults. The caller becomes its parent and reaps it, or ends before it does.
// Throws ProcessLaunchError when the program cannot be started (missing, not executable,
// not a program).
pid_t launchProcess(const ProcessLaunch& launch);

}  // namespace platform
