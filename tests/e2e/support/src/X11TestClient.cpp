/*
 * Drives the separate test client executable over a line protocol. Each method sends one command
 * line and waits for one reply line. A missing reply, or one starting with "error", throws.
 * Windows travel as decimal ids, and replies naming a window take the form "window <id>". A client
 * forked with `startChild` shares the same process and pipe and prefixes its commands with one
 * more "child ", so every `X11TestClient` from one launch holds the same `ChildProcess`.
 * Construction and each child wait for "ready" before use.
 */
#include "e2e/X11TestClient.h"

#include <cstdio>
#include <stdexcept>

#include "BuildPaths.h"
#include "e2e/Dispatch.h"

namespace quillary::e2e {

namespace {

constexpr auto replyLimit = patience;

}  // namespace

X11TestClient::X11TestClient(const PrivateDisplay& display,
                             const std::vector<std::string>& arguments) {
    std::vector<std::string> commandLine{build_paths::testClient};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    // Held in a `shared_ptr` so that clients returned by `startChild` keep talking through the
    // same process.
    process_ = std::make_shared<ChildProcess>(commandLine, display.drivenClientOptions());
    pid_ = process_->pid();
    if (command("hello") != "ready") throw std::runtime_error("the test client did not start");
}

std::string X11TestClient::executable() { return build_paths::testClient; }

X11TestClient X11TestClient::startChild() {
    const std::string reply = command("fork");
    // A reply of "child 4321" yields pid 4321. The new client shares `process_` and gets one more
    // "child " in its prefix, so a grandchild's commands begin with "child child ".
    if (reply.rfind("child ", 0) != 0) throw std::runtime_error("unexpected reply: " + reply);
    X11TestClient started{process_, prefix_ + "child ",
                          static_cast<pid_t>(std::stol(reply.substr(6)))};
    if (started.command("hello") != "ready") throw std::runtime_error("the child did not start");
    return started;
}

std::string X11TestClient::command(const std::string& line) {
    process_->writeLine(prefix_ + line);
    auto reply = process_->readLine(replyLimit);
    if (!reply) throw std::runtime_error("the test client did not answer: " + line);
    if (reply->rfind("error", 0) == 0) throw std::runtime_error("the test client: " + *reply);
    return *reply;
}

xcb_window_t X11TestClient::windowIn(const std::string& reply) {
    if (reply.rfind("window ", 0) != 0) throw std::runtime_error("unexpected reply: " + reply);
    // A reply of "window 12345" yields window id 12345; anything else throws.
    return static_cast<xcb_window_t>(std::stoul(reply.substr(7)));
}

std::string X11TestClient::openArguments(const std::string& title, const WindowOptions& options) {
    // The options are packed into one decimal flag word. With `withPid`, `fixedSize` and `mapped`
    // false, the word is 1|2|8 = 11, giving "inst cls 11 title". The title always comes last.
    return options.instanceName + " " + options.className + " " +
           std::to_string((options.withPid ? 1 : 0) | (options.fixedSize ? 2 : 0) |
                          (options.withIcon ? 4 : 0) | (options.mapped ? 0 : 8) |
                          (options.overrideRedirect ? 16 : 0) | (options.coversScreen ? 32 : 0)) +
           " " + title;
}

xcb_window_t X11TestClient::openWindow(const std::string& title, const WindowOptions& options) {
    return windowIn(command("open " + openArguments(title, options)));
}

xcb_window_t X11TestClient::reserveWindow() { return windowIn(command("reserve")); }

xcb_window_t X11TestClient::openWindowAs(xcb_window_t window, const std::string& title,
                                         const WindowOptions& options) {
    return windowIn(command("openas " + std::to_string(window) + " " + openArguments(title, options)));
}

void X11TestClient::setText(xcb_window_t window, const std::string& property,
                            const std::string& type, const std::string& bytes) {
    // The bytes are sent as lowercase hex, so "Hi" becomes "4869". An empty value is sent as "-"
    // so the line keeps all its fields.
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    command("text " + std::to_string(window) + " " + property + " " + type + " " +
            (hex.empty() ? "-" : hex));
}

void X11TestClient::deleteProperty(xcb_window_t window, const std::string& property) {
    command("unset " + std::to_string(window) + " " + property);
}

void X11TestClient::setWords(xcb_window_t window, const std::string& property,
                             const std::string& type, const std::vector<std::string>& items) {
    // Each item is appended as given, separated by single spaces.
    std::string line = "set32 " + std::to_string(window) + " " + property + " " + type;
    for (const std::string& item : items) line += " " + item;
    command(line);
}

void X11TestClient::map(xcb_window_t window) { command("map " + std::to_string(window)); }

void X11TestClient::withdraw(xcb_window_t window) { command("withdraw " + std::to_string(window)); }

void X11TestClient::disconnect() { command("disconnect"); }

void X11TestClient::rename(xcb_window_t window, const std::string& title) {
    command("rename " + std::to_string(window) + " " + title);
}

void X11TestClient::move(xcb_window_t window, int x, int y) {
    command("move " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
}

void X11TestClient::destroy(xcb_window_t window) { command("destroy " + std::to_string(window)); }

void X11TestClient::listenForKeys(xcb_window_t window) {
    command("listen " + std::to_string(window));
}

X11TestClient::KeyCounts X11TestClient::keyCounts(xcb_window_t window) {
    std::string reply = command("keys " + std::to_string(window));
    KeyCounts counts;
    // A reply of "keys 3 2" gives 3 presses and 2 releases; any other form throws.
    if (std::sscanf(reply.c_str(), "keys %u %u", &counts.presses, &counts.releases) != 2) {
        throw std::runtime_error("unexpected reply: " + reply);
    }
    return counts;
}

void X11TestClient::grabKeyboard(xcb_window_t window) { command("grab " + std::to_string(window)); }

void X11TestClient::grabKey(xcb_keycode_t key) { command("grabkey " + std::to_string(key)); }

}  // namespace quillary::e2e
