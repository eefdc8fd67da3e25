#include "platform/system/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {

std::string ProcessLaunchError::description() const {
    return "cannot start " + executable_.string() + ": " + std::strerror(errorNumber_);
}

void requireExecutableFile(const std::filesystem::path& executable) {
    struct stat info {};
    if (executable.empty() || ::stat(executable.c_str(), &info) != 0) {
        throw ProcessLaunchError(executable, executable.empty() ? ENOENT : errno);
    }
    // Starting a directory or a device fails with EACCES as well.
    if (!S_ISREG(info.st_mode)) {
        throw ProcessLaunchError(executable, EACCES);
    }
    if (::access(executable.c_str(), X_OK) != 0) {
        throw ProcessLaunchError(executable, errno);
    }
}

namespace {

// posix_spawnattr_t with its destruction tied to scope.
class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

}  // namespace

pid_t launchProcess(const ProcessLaunch& launch) {
    if (launch.executable.empty()) {
        throw ProcessLaunchError(launch.executable, ENOENT);
    }
    const std::string program = launch.executable.string();
    std::vector<char*> argv;
    argv.reserve(launch.arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : launch.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (launch.newSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (launch.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    // Group 0: a group named by the program's own process id.
    int result = posix_spawnattr_setpgroup(attributes.get(), 0);
    if (result == 0) result = posix_spawnattr_setsigmask(attributes.get(), &none);
    if (result == 0) result = posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (result == 0) result = posix_spawnattr_setflags(attributes.get(), flags);
    if (result != 0) {
        throw ProcessLaunchError(launch.executable, result);
    }

    // glibc reports a failed exec (missing file, no permission, not a program) as the result
    // of posix_spawn itself, so no child is left behind on failure.
    pid_t pid = 0;
    result = posix_spawn(&pid, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
    if (result != 0) {
        throw ProcessLaunchError(launch.executable, result);
    }
    return pid;
}

}  // namespace platform
