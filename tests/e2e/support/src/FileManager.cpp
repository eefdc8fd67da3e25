/*
 * Starts a pcmanfm daemon on a private display and opens folders through it. The constructor
 * launches the daemon with the display's environment and makes pcmanfm.desktop the display's
 * default handler for directories. It then polls for the daemon's socket in the runtime directory
 * before returning. openFolder depends on that socket, since each call runs a short-lived pcmanfm
 * that only passes the folder on.
 */
#include "e2e/FileManager.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "e2e/QuillaryProgram.h"

namespace quillary::e2e {
namespace {

ChildProcess::Options onDisplay(const PrivateDisplay& display) {
    ChildProcess::Options options;
    options.environment = display.environment();
    return options;
}

// Whether pcmanfm's socket is in the display's runtime directory.
bool listens(const PrivateDisplay& display) {
    // An absent or unreadable runtime directory sets the error and leaves the loop empty, so the
    // answer is false and the constructor keeps polling.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(display.directory() / "runtime", error)) {
        if (entry.path().filename().string().starts_with("pcmanfm-socket") &&
            entry.is_socket(error)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> daemonCommand(const FileManager::Options& options) {
    std::vector<std::string> command{"/usr/bin/pcmanfm", "--daemon-mode"};
    // The daemon draws the desktop only when the options ask for it; otherwise it runs headless in
    // daemon mode.
    if (options.drawsDesktop) command.push_back("--desktop");
    return command;
}

}  // namespace

FileManager::FileManager(const PrivateDisplay& display, const Options& options)
    : display_(display), daemon_(daemonCommand(options), onDisplay(display)) {
    // The initializer list has already started the daemon by the time mimeapps.list is written.
    QuillaryProgram::makeDefaultFileManager(display_, "pcmanfm.desktop");
    // Bounds a daemon that never comes up, on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 10 ms until the socket appears or the deadline passes.
    while (!listens(display_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("pcmanfm never listened");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void FileManager::openFolder(const std::string& name) {
    const std::filesystem::path folder = display_.directory() / "home" / name;
    std::filesystem::create_directories(folder);
    // The call hands the folder to the daemon and ends.
    ChildProcess call({"/usr/bin/pcmanfm", "--new-win", folder.string()}, onDisplay(display_));
    // Only whether the call ended within 30 s is checked, not its exit status.
    if (!call.wait(std::chrono::seconds(30))) {
        throw std::runtime_error("pcmanfm did not take the folder " + name);
    }
}

}  // namespace quillary::e2e
