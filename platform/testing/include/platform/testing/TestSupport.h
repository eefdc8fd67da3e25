#pragma once

// Helpers for tests that work on real files and processes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            (std::filesystem::path(base && base[0] == '/' ? base : "/tmp") / "quillary-test-XXXXXX")
                .string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Polls the condition until it holds or the limit has passed, and says whether it held: for
// what another thread or process brings about without telling the test. The limit only bounds
// a failing test. A wait for the processes of a session of their own looks less often (a
// longer interval): on a busy machine, tasks of the load's session that wake every millisecond
// keep a new session's processes from the processors.
inline bool pollUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

struct ProcessResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs a program found on PATH with the given arguments (no shell) and collects its output.
inline ProcessResult runProcess(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    ProcessResult result;
    if (spawned != 0) {
        close(pipeFds[0]);
        result.output = "cannot start " + arguments[0];
        return result;
    }
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Waits up to `timeout` for the child process to end, and reaps it: its wait status, or nothing
// when it was still running, in which case it is killed and reaped, so that a test fails
// instead of hanging.
inline std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            return status;
        }
        if (reaped < 0 && errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs a Python 3 script with arguments; used as a property-list reader independent of ours.
inline ProcessResult runPython(const std::string& script,
                               const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command{"python3", "-I", "-S", "-c", script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProcess(command);
}

// A Python script that loads the binary property list in the file argv[1] with plistlib, refusing
// any other format, and prints it as canonical JSON: data as {"data": hex}, dates as
// {"date": ISO text}, dictionaries in their stored order.
inline const char* const pythonPlistDump = R"PY(
import json, plistlib, sys, datetime
raw = open(sys.argv[1], 'rb').read()
if not raw.startswith(b'bplist00'):
    sys.exit('not a binary property list')
value = plistlib.loads(raw, fmt=plistlib.FMT_BINARY)
def plain(v):
    if isinstance(v, bytes): return {'data': v.hex()}
    if isinstance(v, datetime.datetime): return {'date': v.isoformat()}
    if isinstance(v, list): return [plain(x) for x in v]
    if isinstance(v, dict): return {k: plain(x) for k, x in v.items()}
    return v
print(json.dumps(plain(value), separators=(',', ':')))
)PY";

// The running test binary, for tests that start a second process of it on a helper test.
inline std::string selfExecutable() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// How many threads the process runs. A child forked from a process with one thread may use any
// library; after a fork from several threads it may not (POSIX allows only async-signal-safe
// calls until exec), so tests fork only when this is 1 and otherwise start a fresh process.
inline std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
}

}  // namespace platform::testing
