/*
 * Tests launchProcess. Arguments reach the started program exactly as given, with no shell in
 * between. The session and group options place the program as asked. A signal blocked in the
 * launcher is unblocked in the program. A failure to start throws ProcessLaunchError with the
 * errno and its strerror text. A Python script writes what the program saw to a report file, which
 * the test compares.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/system/Process.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::launchProcess;
using platform::ProcessLaunch;
using platform::ProcessLaunchError;
using platform::testing::readFile;
using platform::testing::TemporaryDirectory;
using platform::testing::writeFile;

// Writes what the started program saw to the file named by its first argument: its other
// arguments (one per line, between brackets), whether it leads its own session and its own
// process group, whether its session is the one its second argument names (the test's), and
// its blocked signal count.
const char* const reportScript = R"PY(import os, signal, sys
with open(sys.argv[1], 'w') as out:
    for argument in sys.argv[2:]:
        out.write('[' + argument + ']\n')
    out.write('session leader: %s\n' % (os.getsid(0) == os.getpid()))
    out.write('group leader: %s\n' % (os.getpgid(0) == os.getpid()))
    out.write('test session: %s\n' % (os.getsid(0) == int(sys.argv[2])))
    out.write('blocked: %d\n' % len(signal.pthread_sigmask(signal.SIG_BLOCK, [])))
)PY";

// Returns the exit status, or -1 when the process ended another way, such as by a signal.
int waitForExit(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessTests, ArgumentsArriveVerbatimWithoutAShell) {
    TemporaryDirectory directory;
    const auto report = directory.path() / "report";
    const auto sentinel = directory.path() / "sentinel";
    // A signal blocked here must not stay blocked in the started program.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // SIGUSR1 stays blocked in this thread for every launch and is restored after the loop.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);

    // Where both options are set, the new session wins; a session leader also leads its own
    // process group.
    const struct {
        const char* name;
        bool newSession;
        bool newProcessGroup;
        const char* placed;
    } cases[] = {
        {"the launcher's group", false, false,
         "session leader: False\ngroup leader: False\ntest session: True\n"},
        {"a group of its own", false, true,
         "session leader: False\ngroup leader: True\ntest session: True\n"},
        {"a session of its own", true, false,
         "session leader: True\ngroup leader: True\ntest session: False\n"},
        {"both asked for: the session", true, true,
         "session leader: True\ngroup leader: True\ntest session: False\n"},
    };
    // Passed as the script's sys.argv[2] (after "-c" and the report path), so it is also the first
    // bracketed line.
    const std::string testSession = std::to_string(getsid(0));
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // -I and -S keep Python from reading its environment and site setup. The last two
        // arguments would create the sentinel if a shell ever ran them.
        const pid_t pid = launchProcess(ProcessLaunch{
            .executable = "/usr/bin/python3",
            .arguments = {"-I", "-S", "-c", reportScript, report.string(), testSession, "two words",
                          "", "$(touch " + sentinel.string() + ")", "; touch " + sentinel.string()},
            .newSession = entry.newSession,
            .newProcessGroup = entry.newProcessGroup});
        // ASSERT stops the test, since a failed run leaves no report to compare.
        ASSERT_EQ(waitForExit(pid), 0);
        const std::string expected = "[" + testSession + "]\n[two words]\n[]\n[$(touch " +
                                     sentinel.string() + ")]\n[; touch " + sentinel.string() +
                                     "]\n" + entry.placed + "blocked: 0\n";
        EXPECT_EQ(readFile(report), expected);
        // The sentinel exists only if some argument reached a shell.
        EXPECT_FALSE(std::filesystem::exists(sentinel));
    }
    // Puts back the signal mask the test started with.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TEST(ProcessTests, ProgramsThatCannotStartAreReportedWithTheirError) {
    TemporaryDirectory directory;
    const auto notExecutable = directory.path() / "plain";
    writeFile(notExecutable, "#!/bin/sh\n");
    // Mode 0644 has no execute bit, so starting the file fails with EACCES.
    chmod(notExecutable.c_str(), 0644);
    struct Case {
        std::filesystem::path executable;
        int errorNumber;
    } cases[] = {
        {directory.path() / "missing", ENOENT},
        {notExecutable, EACCES},
        {directory.path(), EACCES},
        {"", ENOENT},
        // A bare name is a path relative to the working directory, never looked up on the PATH.
        {"sh", ENOENT},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.executable.string());
        try {
            // Only an executable is given; every other field keeps its default.
            launchProcess(ProcessLaunch{.executable = entry.executable});
            ADD_FAILURE() << "started";
        } catch (const ProcessLaunchError& error) {
            EXPECT_EQ(error.errorNumber(), entry.errorNumber);
            // For example "cannot start /tmp/.../missing: No such file or directory".
            EXPECT_EQ(error.description(), "cannot start " + entry.executable.string() + ": " +
                                               std::strerror(entry.errorNumber));
        }
    }
}

}  // namespace
