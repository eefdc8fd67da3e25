/*
 * Runs dbus-daemon as a child process and gives tests the address it listens on. The constructor
 * writes a configuration file into `directory`, starts the daemon with the write end of a pipe on
 * descriptor 3, and reads the one line the daemon prints there. stop() sends SIGTERM and reaps the
 * child; both the destructor and the constructor's failure path call it. Copying is deleted, so
 * only one object ever ends a given daemon.
 */
#pragma once

// A D-Bus daemon of a test's own, so that bus tests never touch the machine's buses.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace platform::testing {

// dbus-daemon with a configuration of the given bus type ("session" or "system") that lets
// anyone own any name and talk to anyone, listening on a socket in `directory` and starting no
// services. Ended with the object.
class PrivateBus {
public:
    PrivateBus(const std::filesystem::path& directory, const std::string& type) {
        auto config = directory / (type + "-bus.conf");
        writeFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                  "1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>" +
                      type +
                      "</type>\n"
                      "  <listen>unix:path=" +
                      (directory / (type + "-bus-socket")).string() +
                      "</listen>\n"
                      "  <auth>EXTERNAL</auth>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow user=\"*\"/>\n"
                      "    <allow send_destination=\"*\"/>\n"
                      "    <allow receive_sender=\"*\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n");
        int pipeFds[2];
        // O_CLOEXEC keeps both pipe ends out of the daemon; only the descriptor-3 copy made by
        // dup2 survives exec, because dup2 clears close-on-exec on the new descriptor.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        std::vector<std::string> arguments{"dbus-daemon", "--config-file=" + config.string(),
                                           "--nofork", "--print-address=3"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end must be closed so that read sees end of file as soon as the
        // daemon exits without printing, instead of waiting out the deadline.
        close(pipeFds[1]);
        if (spawned != 0) {
            close(pipeFds[0]);
            throw std::runtime_error("cannot start dbus-daemon");
        }
        address_ = readLine(pipeFds[0]);
        close(pipeFds[0]);
        if (address_.empty()) {
            // A throwing constructor means the destructor never runs, so without this call the
            // daemon would keep running.
            stop();
            throw std::runtime_error("dbus-daemon did not start");
        }
    }
    ~PrivateBus() { stop(); }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    // The daemon prints its address as one line once it listens.
    static std::string readLine(int descriptor) {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // poll waits in 100 ms slices so the 10 s deadline is rechecked; a poll timeout or an
        // interrupted poll just loops again.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{descriptor, POLLIN, 0};
            if (poll(&entry, 1, 100) <= 0) continue;
            char c = 0;
            // End of file, a read error or the newline ends the line; the newline is not kept.
            if (read(descriptor, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    void stop() {
        // After a stop, pid_ is -1, so any further call does nothing.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Blocks until the daemon has exited, and reaps it so no zombie is left behind.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace platform::testing
