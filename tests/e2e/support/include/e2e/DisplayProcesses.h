#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "e2e/PrivateDisplay.h"

namespace quillary::e2e {

// The live processes running the executable on the display, wherever they were started
// from: found in /proc by their executable and by the display and home in their
// environment, so that a test never sees another test's processes. A child of one of them
// that has not yet run another program after its fork is part of its parent, not listed.
std::vector<pid_t> processesOnDisplay(const PrivateDisplay& display,
                                      const std::filesystem::path& executable);

// Whether the process has ended (a zombie counts as ended) within the timeout.
bool waitForEnd(pid_t pid, std::chrono::milliseconds timeout);

// The process's session, from /proc; -1 when it is gone.
pid_t sessionOf(pid_t pid);

// Ends, when destroyed, every process of the executables still running on the display. A
// program that a program of the test started and left behind (a relaunched one, say) is no
// child of the test, and nothing else would end it.
class DisplayProcessSweep {
public:
    DisplayProcessSweep(const PrivateDisplay& display,
                        std::vector<std::filesystem::path> executables);
    ~DisplayProcessSweep();
    DisplayProcessSweep(const DisplayProcessSweep&) = delete;
    DisplayProcessSweep& operator=(const DisplayProcessSweep&) = delete;

private:
    const PrivateDisplay& display_;
    std::vector<std::filesystem::path> executables_;
};

}  // namespace quillary::e2e
