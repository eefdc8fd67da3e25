#include "platform/desktop/x11/XdgOpener.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "FileManagerBus.h"
#include "platform/desktop/x11/MimeApps.h"

namespace platform {

namespace {

// Whether the text begins with a URL scheme and its colon (RFC 3986: a letter, then
// letters, digits, '+', '-' and '.').
bool hasScheme(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!isAlpha(text[0])) return false;
    return std::all_of(
        text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
            return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of a file URL ("file:///p" or "file://localhost/p"), percent-decoded;
// nothing for any other URL or a malformed one.
std::optional<std::filesystem::path> localPath(const std::string& url) {
    std::string_view rest{url};
    for (std::string_view prefix : {"file://localhost/", "file:///"}) {
        if (rest.substr(0, prefix.size()) == prefix) {
            rest.remove_prefix(prefix.size() - 1);
            std::string path;
            for (std::size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] != '%') {
                    path += rest[i];
                    continue;
                }
                if (i + 2 >= rest.size()) return std::nullopt;
                int high = hexValue(rest[i + 1]);
                int low = hexValue(rest[i + 2]);
                if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
                path += static_cast<char>(high * 16 + low);
                i += 2;
            }
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace

bool startProgram(const ProcessLaunch& launch, std::chrono::milliseconds patience) {
    pid_t pid = 0;
    try {
        pid = launchProcess(launch);
    } catch (const ProcessLaunchError&) {
        return false;
    }
    int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor >= 0) {
        auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{descriptor, POLLIN, 0};
            int ready =
                ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready >= 0 || errno != EINTR) break;
        }
        ::close(descriptor);
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Still running: the application itself, or an opener that stays until it ends.
    std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

XdgOpener::XdgOpener(XdgEnvironment environment, std::shared_ptr<DesktopEntryCatalog> catalog,
                     ProgramStarter starter)
    : environment_(std::move(environment)),
      catalog_(std::move(catalog)),
      starter_(std::move(starter)) {}

ProgramStarter XdgOpener::defaultStarter() {
    return [](const ProcessLaunch& launch) { return startProgram(launch, openerPatience); };
}

bool XdgOpener::startCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    auto executable = environment_.findExecutable(arguments.front());
    if (!executable) return false;
    return starter_(ProcessLaunch{.executable = *executable,
                                  .arguments = {arguments.begin() + 1, arguments.end()},
                                  .newSession = true});
}

bool XdgOpener::startEntry(const InstalledEntry& installed,
                           const std::vector<std::filesystem::path>& files) {
    bool started = false;
    for (const auto& line :
         installed.entry.commandLines(files, installed.file, environment_.messagesLocale)) {
        if (startCommandLine(line)) started = true;
    }
    return started;
}

bool XdgOpener::openWithDesktop(const std::string& location) {
    if (auto opener = environment_.findExecutable("xdg-open")) {
        return starter_(
            ProcessLaunch{.executable = *opener, .arguments = {location}, .newSession = true});
    }
    if (auto gio = environment_.findExecutable("gio")) {
        return starter_(
            ProcessLaunch{.executable = *gio, .arguments = {"open", location}, .newSession = true});
    }
    return false;
}

bool XdgOpener::openURL(const std::string& url) {
    // Only what cannot be taken for an option reaches another program.
    std::optional<std::filesystem::path> file;
    if (!url.empty() && url.front() == '/') {
        file = url;
    } else if (hasScheme(url)) {
        file = localPath(url);
    } else {
        return false;
    }
    // Only an installed entry is started: an entry file from anywhere else (a download)
    // could run anything, so it is merely opened like any other file.
    if (file && file->extension() == ".desktop") {
        if (auto installed = catalog_->findFile(*file)) return startEntry(*installed, {});
    }
    return openWithDesktop(url);
}

void XdgOpener::revealInFileViewer(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> items;
    for (const auto& path : paths) {
        if (path.empty()) continue;
        std::error_code error;
        auto absolute = std::filesystem::absolute(path, error);
        if (!error) items.push_back(absolute.lexically_normal());
    }
    if (items.empty()) return;

    std::vector<std::string> uris;
    for (const auto& item : items) uris.push_back(fileURI(item));
    if (auto address = environment_.sessionBus();
        address && xdg::showItemsOverBus(*address, uris)) {
        return;
    }

    // No file manager on the bus: the file viewer opens the folders the items are in.
    std::vector<std::filesystem::path> folders;
    for (const auto& item : items) {
        auto folder = item.has_relative_path() ? item.parent_path() : item;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    std::string viewer = fileViewerBundleIdentifier();
    if (auto installed = viewer.empty() ? nullptr : catalog_->find(viewer)) {
        if (startEntry(*installed, folders)) return;
    }
    for (const auto& folder : folders) openWithDesktop(folder.string());
}

std::string XdgOpener::fileViewerBundleIdentifier() const {
    return defaultApplication(environment_, *catalog_, "inode/directory").value_or("");
}

}  // namespace platform
