/*
 * Starts a program as a child by fork and execve, optionally with a pipe to its standard input and
 * a pipe from a descriptor it writes, and later reaps or kills it. The constructor makes the
 * arguments, the merged environment and every pipe before forking. A close-on-exec pipe carries
 * errno back when exec fails, so a failed start throws in the parent. writeLine and readLine talk
 * over the pipes, with readLine keeping unread output in buffer_ between calls. wait and terminate
 * reap the child and set pid_ to -1, after which signal, wait and terminate do nothing.
 */
#include "e2e/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quillary::e2e {

namespace {

std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// The extra entries come first; an inherited entry is kept only when no extra entry has the same
// name (the text before the first '='), so an extra "HOME=/tmp/x" hides the test's own HOME.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged = extra;
    for (char** entry = environ; *entry; ++entry) {
        std::string text{*entry};
        std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& e : extra) {
            if (e.substr(0, e.find('=')) == name) replaced = true;
        }
        if (!replaced) merged.push_back(std::move(text));
    }
    return merged;
}

// The pointers point into the strings, so `texts` must outlive the result and must not change
// size; the trailing null ends the list as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// A pipe whose ends lie above the descriptors a child is given (standard ones and a few
// more), so that placing one in the child never overwrites another.
bool makePipe(int ends[2]) {
    int made[2];
    if (::pipe2(made, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        // The lowest free descriptor at or above 10 is taken, so a dup2 onto 0, 1, 2 or a target
        // below 10 in the child cannot overwrite a pipe end; the low originals are closed either
        // way.
        ends[i] = ::fcntl(made[i], F_DUPFD_CLOEXEC, 10);
        ::close(made[i]);
    }
    // On a failed duplicate both ends are closed and set to -1, leaving the caller nothing to
    // close.
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0) ::close(ends[i]);
        ends[i] = -1;
    }
    return false;
}

// Returns when the process has ended or the timeout has passed.
void awaitEnd(pid_t pid, std::chrono::milliseconds timeout) {
    // A process descriptor becomes readable when the process ends.
    int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Without a descriptor it returns at once, leaving the caller's non-blocking waitpid to
    // decide.
    if (process < 0) return;
    pollfd descriptor{process, POLLIN, 0};
    // An interrupted poll starts again with the whole timeout, so the wait can last longer than
    // asked.
    while (::poll(&descriptor, 1, static_cast<int>(timeout.count())) < 0 && errno == EINTR) {
    }
    ::close(process);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const Options& options) {
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (options.pipeInput && !makePipe(inputPipe)) throw failure("pipe");
    if (options.outputDescriptor && !makePipe(outputPipe)) {
        if (inputPipe[0] >= 0) ::close(inputPipe[0]), ::close(inputPipe[1]);
        throw failure("pipe");
    }

    // The child reports a failed exec through this pipe; it closes unread on success.
    int errorPipe[2] = {-1, -1};
    if (!makePipe(errorPipe)) {
        for (int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1]}) {
            if (fd >= 0) ::close(fd);
        }
        throw failure("pipe");
    }

    // Everything the child needs is made before forking: after the fork it may only call
    // what is safe in a copy of a threaded process.
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = mergedEnvironment(options.environment);
    std::vector<char*> argv = pointers(argumentTexts);
    std::vector<char*> envp = pointers(environmentTexts);
    // -1 means no output pipe is placed in the child.
    int target = options.outputDescriptor.value_or(-1);
    pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ == 0) {
        // A test process that is killed (a timeout, a failed assertion that aborts) takes
        // its display and clients with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl ran would never send the death signal; the child then
        // has another parent and exits instead of running on unowned.
        if (::getppid() != parent) ::_exit(127);
        // dup2 clears close-on-exec on the copies, so 0, 1 and 2 stay open in the program while
        // devNull itself closes at exec; the pipes then replace standard input and the target.
        int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        if (inputPipe[0] >= 0) ::dup2(inputPipe[0], 0);
        if (target >= 0) ::dup2(outputPipe[1], target);
        ::execve(argv[0], argv.data(), envp.data());
        // The exec's errno goes to the parent through the error pipe; 127 is the exit status
        // either way.
        int error = errno;
        ssize_t ignored = ::write(errorPipe[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    int spawned = pid_ < 0 ? errno : 0;
    ::close(errorPipe[1]);
    // The parent closed its write end above, so this read sees end of file (n of 0) once the
    // child's copy closes at a successful exec; with it still open the read would never return.
    if (pid_ > 0) {
        int error = 0;
        ssize_t n;
        while ((n = ::read(errorPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        // A whole errno means exec failed; the child is reaped here so it leaves no zombie.
        if (n == static_cast<ssize_t>(sizeof error)) {
            ::waitpid(pid_, nullptr, 0);
            spawned = error;
        }
    }
    ::close(errorPipe[0]);

    if (inputPipe[0] >= 0) ::close(inputPipe[0]);
    if (outputPipe[1] >= 0) ::close(outputPipe[1]);
    input_ = inputPipe[1];
    output_ = outputPipe[0];
    // errno is restored so the message names the fork or exec error, as in "cannot start
    // /usr/bin/x: No such file or directory".
    if (spawned != 0) {
        pid_ = -1;
        errno = spawned;
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        throw failure("cannot start " + arguments.at(0));
    }
}

ChildProcess::~ChildProcess() {
    terminate();
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
}

// A write to a missing pipe (input_ of -1) fails too and throws; short writes continue from where
// they stopped.
void ChildProcess::writeLine(const std::string& line) {
    std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(input_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw failure("cannot write to the child");
        written += static_cast<std::size_t>(n);
    }
}

// A line already in buffer_ is returned without reading; bytes past the first newline stay there
// for the next call. Timeout, end of file and read errors all give nullopt, and a last line
// without a newline is never returned.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        // Rounding up keeps 0.4 ms left from becoming a zero poll that would end the wait early.
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0 || output_ < 0) return std::nullopt;
        pollfd descriptor{output_, POLLIN, 0};
        int ready = ::poll(&descriptor, 1, static_cast<int>(remaining.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[256];
        ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

void ChildProcess::signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
}

// nullopt when there is no child or it has not ended in time; otherwise the raw waitpid status,
// and pid_ is cleared so the child is never reaped twice.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    awaitEnd(pid_, timeout);
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    return status;
}

void ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);  // a stopped child would not act on SIGTERM
    ::kill(pid_, SIGTERM);
    awaitEnd(pid_, grace);
    int status = 0;
    // 0 means the child still runs after the grace period; SIGKILL and a blocking waitpid then
    // make sure it is reaped.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

}  // namespace quillary::e2e
