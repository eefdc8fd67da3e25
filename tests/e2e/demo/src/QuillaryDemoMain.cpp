// quillary-demo <picture.png>: the bundle's Quillary on a private X display (Xvfb with
// openbox) beside a few windows of the desktop's file manager (pcmanfm). It shows the panel through the
// chord as a user would, saves a picture of it, says where, and keeps everything running until
// interrupted (SIGINT, SIGTERM or SIGHUP) or until Quillary ends; then it stops every program
// it started and removes the display's temporary home. Nothing it starts sees the real home.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/FileManager.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/Screenshot.h"
#include "e2e/TestInput.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Connection;
using namespace std::chrono_literals;
namespace e2e = quillary::e2e;

// Bounds each step of the start; on a loaded machine the display alone may take seconds.
constexpr auto patience = 30s;
// The close button's red, which every row of the panel shows once it is painted.
constexpr std::uint32_t closeButtonRed = 0xFF5F57;

// A signal handler can reach only what is global. The flag ends the waits of the start; the
// pipe wakes the wait that follows it.
std::atomic<bool> interrupted{false};
int wakeUp[2] = {-1, -1};

void onInterrupt(int) {
    interrupted = true;
    const int saved = errno;
    const char byte = 1;
    ssize_t ignored = ::write(wakeUp[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void handleInterrupts() {
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // A handler, not a blocked signal: the programs started inherit the signal mask, and
    // each of them must still end on the SIGTERM that stops it.
    for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
}

class Interrupted : public std::exception {};

// Waits, looking at the display, until the condition holds; throws when interrupted meanwhile.
void await(X11Connection& connection, const std::string& what,
           const std::function<bool()>& condition) {
    const bool held = connection.waitUntil([&] { return interrupted || condition(); },
                                           X11Connection::Clock::now() + patience);
    if (interrupted) throw Interrupted();
    if (!held) throw std::runtime_error(what);
}

// Returns once a signal has come or the program has ended; true when it has ended.
bool awaitInterruptOrEnd(pid_t program) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    std::vector<pollfd> descriptors{{wakeUp[0], POLLIN, 0}};
    if (process >= 0) descriptors.push_back({process, POLLIN, 0});
    bool ended = false;
    while (!interrupted && !ended) {
        if (::poll(descriptors.data(), descriptors.size(), -1) < 0 && errno != EINTR) break;
        ended = descriptors.size() > 1 && descriptors[1].revents != 0;
    }
    if (process >= 0) ::close(process);
    return ended;
}

void run(const std::filesystem::path& picture) {
    e2e::PrivateDisplay display;
    auto connection = X11Connection::open(display.name());
    platform::X11Windows windows{*connection};
    e2e::TestInput input{display.name()};

    // The desktop's file manager with a window for each of a few folders of the home.
    const std::vector<std::string> folders{"Documents", "Downloads", "Music", "Pictures"};
    e2e::FileManager files{display};
    for (const std::string& folder : folders) files.openFolder(folder);
    await(*connection, "the file manager's windows did not come", [&] {
        std::vector<std::string> titles;
        for (xcb_window_t client : windows.clientList()) {
            try {
                if (auto title = windows.title(client)) titles.push_back(*title);
            } catch (const platform::X11Error&) {
                // gone meanwhile
            }
        }
        return std::all_of(folders.begin(), folders.end(), [&](const std::string& folder) {
            return std::find(titles.begin(), titles.end(), folder) != titles.end();
        });
    });

    const int x = connection->screen()->width_in_pixels / 2;
    const int y = connection->screen()->height_in_pixels / 2;
    input.movePointer(x, y);
    e2e::QuillaryProgram quillary{display, {.instructionsSeen = true}};

    // With the instructions seen, the program shows the panel as it starts: it is ready for
    // the chord once that panel is up. Escape puts it away first, so the chord shows it anew.
    xcb_window_t panel = XCB_NONE;
    await(*connection, "Quillary did not show its panel", [&] {
        panel = quillary.findPanel(*connection);
        return panel != XCB_NONE && input.isViewable(panel);
    });
    input.type(XKB_KEY_Escape);
    await(*connection, "Escape did not hide the panel", [&] { return !input.isViewable(panel); });

    input.chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L});
    platform::ArgbImage shot;
    await(*connection, "the chord did not show the panel with its rows", [&] {
        if (!input.isViewable(panel)) return false;
        shot = e2e::grabScreen(connection->xcb(), windows.frame(panel));
        return std::any_of(shot.pixels.begin(), shot.pixels.end(), [](std::uint32_t pixel) {
            return e2e::isNear(pixel, closeButtonRed, 24);
        });
    });
    if (!e2e::savePng(shot, picture)) throw std::runtime_error("cannot write " + picture.string());
    std::cout << "quillary-demo: the panel's picture is in " << picture.string() << std::endl;

    if (awaitInterruptOrEnd(quillary.pid())) std::cerr << "quillary-demo: Quillary has ended\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quillary-demo <picture.png>\n";
        return 2;
    }
    try {
        handleInterrupts();
        run(std::filesystem::absolute(argv[1]));
        return 0;
    } catch (const Interrupted&) {
        return 0;
    } catch (const std::exception& error) {
        // Ctrl-C in a terminal reaches every program started too; whatever failed then is
        // part of the ending asked for.
        if (interrupted) return 0;
        std::cerr << "quillary-demo: " << error.what() << "\n";
        return 1;
    }
}
