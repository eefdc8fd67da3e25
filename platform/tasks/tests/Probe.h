#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>

#include "BuildPaths.h"
#include "platform/testing/TestSupport.h"

namespace platform::testing {

struct ProbeRun {
    std::optional<int> status;  // the wait status; nothing when it ran past the deadline
    std::string out;
};

// Runs one scenario of the tests' probe program in a process of its own, for up to ten
// seconds: a probe still running then is killed.
inline ProbeRun runProbe(const std::string& scenario) {
    TemporaryDirectory directory;
    const std::string out = (directory.path() / "stdout").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = build_paths::probeProgram;
    std::string argument = scenario;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {std::nullopt, "cannot start the probe"};
    ProbeRun run;
    run.status = waitForExit(pid, std::chrono::seconds(10));
    run.out = readFile(out);
    return run;
}

}  // namespace platform::testing
