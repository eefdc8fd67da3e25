#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"

namespace quillary::e2e {

// Writes a file of a display's tree (a window manager's settings, a desktop entry), making its
// folders; throws where it cannot.
void writeFile(const std::filesystem::path& file, const std::string& text);

// A private X display for one test process: an Xvfb server on a free display number
// (listening on no TCP port) and, unless asked otherwise, a window manager on it (openbox
// unless another is chosen). Both are stopped, and the display's temporary directory
// removed, on destruction. Programs started on the display get their own home and XDG
// directories in that temporary directory, so nothing touches the real home; the window
// manager's settings are written there too.
class PrivateDisplay {
public:
    struct Size {
        int width = 0;
        int height = 0;
    };
    struct Monitor {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // The window managers a display can have. xfwm4 reads its settings over a session bus:
    // its display gets a bus of its own, which the display's environment names. jwm's stock
    // settings (its focus follows the pointer, and it has four desktops and a task bar) are
    // kept, with only the focus by click where asked. herbstluftwm tiles with its own defaults,
    // without the rules and panel of the system's settings. dwm runs as built (tiling, its
    // focus following the pointer), bspwm tiles on four desktops with the focus by click,
    // spectrwm tiles with its bar, and ctwm, pekwm, sawfish and blackbox stack windows with
    // their system's settings.
    enum class WindowManager {
        openbox,
        i3,
        iceWM,
        xfwm4,
        metacity,
        marco,
        jwm,
        herbstluftwm,
        dwm,
        bspwm,
        spectrwm,
        ctwm,
        pekwm,
        sawfish,
        blackbox,
    };
    struct Options {
        bool windowManager = true;
        WindowManager manager = WindowManager::openbox;
        // Whether the focus follows the pointer (each window manager's own sloppy focus: a
        // window entered takes the focus, the root does not) rather than clicks.
        bool focusFollowsMouse = false;
        int width = 1280;
        int height = 800;
        // Screens after the first: the server joins them all into one with Xinerama, each a
        // head at the origin of the whole (Xvfb places no screen elsewhere), and its RandR
        // describes the first alone.
        std::vector<Size> moreScreens = {};
        // The monitors the first screen is cut into, as RandR 1.5 describes the monitors of a
        // graphics card's outputs (and Xinerama, from RandR, its heads), before the window
        // manager starts: side by side, say, of other sizes. The first shows the server's one
        // output, the others none; a part of the screen outside them is on no monitor.
        std::vector<Monitor> monitors = {};
    };

    // Throws std::runtime_error when the server or the window manager does not come up.
    PrivateDisplay();
    explicit PrivateDisplay(const Options& options);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":<number>", the value for DISPLAY.
    const std::string& name() const { return name_; }
    const std::filesystem::path& directory() const { return directory_; }
    // DISPLAY, HOME, the XDG base directories and the session bus for a program on this
    // display. The bus is the display's own, whatever the test's environment names; a display
    // that has started none names one that nothing listens at.
    std::vector<std::string> environment() const;
    // How a client the test drives through its input starts on this display: that
    // environment, its input a pipe the test writes commands to, its output (descriptor 1) one
    // the test reads answers from.
    ChildProcess::Options drivenClientOptions() const;

    // The window manager's name, as its program is called ("openbox", "icewm").
    static const char* nameOf(WindowManager manager);
    // Whether its program is installed here.
    static bool isInstalled(WindowManager manager);
    // Whether Options::focusFollowsMouse chooses its focus model; one that cannot be set keeps
    // its own.
    static bool focusIsSettable(WindowManager manager);

    // Starts the display's window manager on a display made without it, as a user who
    // starts a window manager in a running session, and returns once it manages windows.
    // Throws std::runtime_error when it does not come up, or when the display has a window
    // manager already.
    void startWindowManager();
    // Ends the window manager, as one that dies does, and returns once the display has none:
    // the windows stay, unmanaged. Throws std::runtime_error when it has none.
    void stopWindowManager();
    // Stops the window manager's process where it is (SIGSTOP), as a window manager busy
    // elsewhere: it answers nothing, and its properties on the root window stay as they are,
    // until it is resumed (SIGCONT). Throws std::runtime_error when the display has none.
    void pauseWindowManager();
    void resumeWindowManager();
    // Starts a session bus of the display's own, once, for the programs started on the display
    // from then on: the display's environment names it.
    void startSessionBus();

private:
    // Whether the window manager has come up and manages windows.
    bool windowManagerAnswers();
    // Writes the window manager's settings into the display's home and returns its command
    // line; adds what it needs beyond the display's environment to `environment`.
    std::vector<std::string> prepareWindowManager(std::vector<std::string>& environment);
    // Where the display's session bus listens, once started.
    std::filesystem::path sessionBusSocket() const;

    Options options_;
    std::filesystem::path directory_;
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> bus_;
    std::string busAddress_;
    std::unique_ptr<ChildProcess> windowManager_;
};

}  // namespace quillary::e2e
