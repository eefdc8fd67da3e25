#pragma once

// Real processes for the relaunch tests: test bundles whose program leaves a marker file, the
// built Lazarel run with its streams captured, and the boot clock to time them by.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/testing/TestSupport.h"

extern char** environ;

namespace lazarel::testing {

inline std::int64_t bootNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

inline constexpr std::int64_t oneSecond = 1000000000;

// Makes an application bundle at `bundle` whose Info.plist is `info` (binary) and whose
// Contents/MacOS holds the marker program under the name "App".
inline void makeBundle(const std::filesystem::path& bundle,
                       const platform::PropertyListValue& info = platform::PropertyListDictionary{
                           {"CFBundleExecutable", "App"}}) {
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    const platform::Data bytes = platform::serializePropertyList(info);
    platform::testing::writeFile(bundle / "Contents" / "Info.plist",
                                 std::string(bytes.begin(), bytes.end()));
    std::filesystem::copy_file(build_paths::markerProgram, bundle / "Contents" / "MacOS" / "App");
}

// What the marker program wrote.
struct Marker {
    std::int64_t startedAt = 0;  // boot clock, nanoseconds
    pid_t session = 0;
    pid_t processGroup = 0;
    pid_t pid = 0;
};

// The marker, waited for up to ten seconds (by polling: the file comes from another process).
inline std::optional<Marker> awaitMarker(const std::filesystem::path& path) {
    if (!platform::testing::pollUntil([&] { return std::filesystem::exists(path); })) {
        return std::nullopt;
    }
    std::istringstream text(platform::testing::readFile(path));
    Marker marker;
    text >> marker.startedAt >> marker.session >> marker.processGroup >> marker.pid;
    return marker;
}

// A started program whose streams go to files of the test's directory.
struct Started {
    pid_t pid = 0;
    std::filesystem::path out;
    std::filesystem::path err;
};

// Starts `program` with `arguments`, its standard output and error in files of `directory`,
// and LAZAREL_TEST_MARKER=`marker` added to the environment.
inline Started start(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& directory, const std::filesystem::path& marker) {
    Started started{0, directory / "stdout", directory / "stderr"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::string markerVariable = "LAZAREL_TEST_MARKER=" + marker.string();
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    envp.push_back(markerVariable.data());
    envp.push_back(nullptr);
    const int result =
        posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw std::runtime_error("cannot start " + program);
    return started;
}

struct Finished {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
    bool timedOut = false;  // still running at the deadline, and killed
};

// Waits for the program to end, up to `timeout`; one that is still running then is killed.
inline Finished finish(const Started& started,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const std::optional<int> status = platform::testing::waitForExit(started.pid, timeout);
    return Finished{status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1,
                    platform::testing::readFile(started.out),
                    platform::testing::readFile(started.err), !status};
}

// A child process of the test that runs until killed, at the latest when the test ends.
class Sleeper {
public:
    Sleeper() {
        const char* argv[] = {"/bin/sleep", "1000", nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            throw std::runtime_error("cannot start sleep");
        }
    }
    ~Sleeper() { kill(); }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    pid_t pid() const { return pid_; }

    // Kills and reaps it.
    void kill() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// A child process of the test that has exited and is left unreaped: a zombie.
inline pid_t makeZombie() {
    const char* argv[] = {"/bin/true", nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        throw std::runtime_error("cannot start true");
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        throw std::runtime_error("waitid");
    }
    return pid;
}

// The id of a process that has ended and been reaped.
inline pid_t goneProcessID() {
    const pid_t pid = makeZombie();
    waitpid(pid, nullptr, 0);
    return pid;
}

// Whether the process is a zombie (state Z in /proc).
inline bool isZombie(pid_t pid) {
    const std::string stat = platform::testing::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0;
}

// Waits (by polling /proc, up to ten seconds) until process `watcher` holds a process file
// descriptor for `watched`: from then on it is watching.
inline bool awaitWatching(pid_t watcher, pid_t watched) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::filesystem::path fdinfo = "/proc/" + std::to_string(watcher) + "/fdinfo";
    const std::string wanted = "\nPid:\t" + std::to_string(watched) + "\n";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(fdinfo, error)) {
            // A descriptor the watcher has closed since the listing has nothing left to read.
            std::string info;
            try {
                info = platform::testing::readFile(entry.path());
            } catch (const std::exception&) {
                continue;
            }
            if (info.find(wanted) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace lazarel::testing
