#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillary::e2e {

// A program started for a test, with pipes to its standard input and from one of its
// output descriptors. Destroying it ends the program (SIGTERM, then SIGKILL) and reaps it;
// so does the end of the thread that started it, however that thread ends.
class ChildProcess {
public:
    struct Options {
        // "NAME=value" entries added to this process's environment, replacing equal names.
        std::vector<std::string> environment;
        // Whether the parent writes lines to the child's standard input.
        bool pipeInput = false;
        // The child's descriptor that the parent reads lines from (1 for standard output,
        // at most 9), if any. Whatever the child writes to standard output and error
        // otherwise goes to /dev/null.
        std::optional<int> outputDescriptor;
    };

    ChildProcess(const std::vector<std::string>& arguments, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Throws std::runtime_error when the child no longer reads its input.
    void writeLine(const std::string& line);
    // The next line the child wrote, without its newline; nothing when none came before
    // the timeout or the child closed the descriptor.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    void signal(int number) const;
    // Waits for the child to end by itself and reaps it: its wait status, or nothing when it
    // is still running after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Ends the child: SIGTERM, then SIGKILL when it has not ended within the grace period.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(2));

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

}  // namespace quillary::e2e
