#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::xdg {

// What /proc tells of a process of this machine. What it does not show (another user's
// process, one that has ended) is left out.
struct ProcessFacts {
    // The file names of its executable and of its argv[0].
    std::vector<std::string> executableNames;
    // Its arguments after argv[0], however long its command line.
    std::vector<std::string> arguments;
    // The process that started it, the one that started that, and so on to the first.
    std::vector<pid_t> ancestors;
};

ProcessFacts readProcessFacts(pid_t pid);

// Whether one process reads from a pipe the other writes to: they hold its two ends, as a
// program and a helper it started to talk with do. A pipe both hold alike (the end of one they
// both inherited, such as the standard output of a session) does not count.
bool talkThroughPipe(pid_t one, pid_t other);

// The name the kernel keeps for the process (its comm), in UTF-8.
std::optional<std::string> processName(pid_t pid);

}  // namespace platform::xdg
