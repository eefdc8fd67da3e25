#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/PrivateDisplay.h"

namespace quillary::e2e {

// A small X client of our own, in its own process, that opens titled top-level windows on
// a display and changes them when told. Each call returns once the client's requests have
// reached the server; the window manager's answer to them comes later. A window closed
// by the window manager (WM_DELETE_WINDOW) is destroyed by the client.
class X11TestClient {
public:
    struct WindowOptions {
        // WM_CLASS: instance and class name.
        std::string instanceName = "quillary-test";
        std::string className = "QuillaryTest";
        // Whether the window names its process in _NET_WM_PID.
        bool withPid = true;
        // Whether the window asks for a size that cannot change (WM_NORMAL_HINTS).
        bool fixedSize = false;
        // Whether the window has an icon (_NET_WM_ICON): a 1x1 one and a 3x2 one whose
        // pixels are, row by row, 0xFFFF0000 0xFF00FF00 0xFF0000FF / 0x80FFFFFF 0x00000000
        // 0xFF123456.
        bool withIcon = false;
        // Whether the window is mapped, as a window to be shown is.
        bool mapped = true;
        // Whether the window manager leaves it alone (override-redirect), as a bar of its own
        // or a menu.
        bool overrideRedirect = false;
        // With overrideRedirect, whether it covers the whole screen, as a notification's or a
        // screen locker's.
        bool coversScreen = false;
    };

    // `arguments` follow the program's name on its command line; the client does not read them.
    explicit X11TestClient(const PrivateDisplay& display,
                           const std::vector<std::string>& arguments = {});

    X11TestClient(X11TestClient&&) = default;
    X11TestClient& operator=(X11TestClient&&) = default;

    pid_t pid() const { return pid_; }
    // The program every client runs.
    static std::string executable();

    // Starts another client as a child process of this one's, as a launcher starts the program
    // it launches. The child's commands go through this client, and it ends when this one does.
    X11TestClient startChild();

    xcb_window_t openWindow(const std::string& title, const WindowOptions& options);
    xcb_window_t openWindow(const std::string& title) { return openWindow(title, {}); }
    // A window number of the client's that no window has yet.
    xcb_window_t reserveWindow();
    // Opens a window under a number of the client's that no window has now: a reserved one,
    // or one of a window it destroyed, as a client reusing its numbers does.
    xcb_window_t openWindowAs(xcb_window_t window, const std::string& title,
                              const WindowOptions& options);
    // Sets an 8-bit property of the window to the bytes, with the type named.
    void setText(xcb_window_t window, const std::string& property, const std::string& type,
                 const std::string& bytes);
    void deleteProperty(xcb_window_t window, const std::string& property);
    // Sets a 32-bit property of the window to the items, with the type named: each a number
    // or the name of an atom (a window type, say).
    void setWords(xcb_window_t window, const std::string& property, const std::string& type,
                  const std::vector<std::string>& items);
    // Maps a window opened unmapped.
    void map(xcb_window_t window);
    // Withdraws a mapped window, as a program minimised to a tray does: the window stays.
    void withdraw(xcb_window_t window);
    // Closes the client's connection to the display, its windows going with it, as a launcher
    // does once its splash has gone; the process runs on, and only startChild and the
    // commands of a child started before work from then on.
    void disconnect();
    // Sets _NET_WM_NAME and WM_NAME.
    void rename(xcb_window_t window, const std::string& title);
    // Asks for a new position of the window's frame.
    void move(xcb_window_t window, int x, int y);
    void destroy(xcb_window_t window);

    // From now on the client counts the key presses and releases that reach the window.
    void listenForKeys(xcb_window_t window);
    struct KeyCounts {
        unsigned presses = 0;
        unsigned releases = 0;
    };
    // How many reached the window, up to every event the server had sent when asked.
    KeyCounts keyCounts(xcb_window_t window);
    // Takes the keyboard for the window (an active grab, held until the client ends).
    // Throws when the server refuses, as it does while the window is not viewable.
    void grabKeyboard(xcb_window_t window);
    // Grabs the key with any modifiers on the root window, as a desktop's shortcut of a bare
    // modifier does: its press takes the keyboard for the client until its release. Held until
    // the client ends; throws when another client grabs it already.
    void grabKey(xcb_keycode_t key);

private:
    X11TestClient(std::shared_ptr<ChildProcess> process, std::string prefix, pid_t pid)
        : process_(std::move(process)), prefix_(std::move(prefix)), pid_(pid) {}
    std::string command(const std::string& line);
    static xcb_window_t windowIn(const std::string& reply);
    static std::string openArguments(const std::string& title, const WindowOptions& options);

    std::shared_ptr<ChildProcess> process_;
    // What the commands of a child go behind.
    std::string prefix_;
    pid_t pid_ = -1;
};

}  // namespace quillary::e2e
