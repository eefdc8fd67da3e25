#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/PrivateDisplay.h"
#include "platform/x11/X11Connection.h"

namespace quillary::e2e {

// The bundle's Quillary started on a private display as a user would start it, in the
// display's home, and what a test can read of it from the X server. Nothing in the program
// serves tests: they watch its windows as any X client can.
class QuillaryProgram {
public:
    struct Options {
        // Whether the program starts as on any run after the first: the instructions seen,
        // so that it shows the panel at the pointer at once. Otherwise its home is fresh.
        bool instructionsSeen = true;
        // "NAME=value" entries added to the display's environment for the program.
        std::vector<std::string> environment = {};
        // A command the program is started through, its arguments first ("unshare", "--user",
        // "--", say); none starts it straight.
        std::vector<std::string> launcher = {};
        // Whether the test reads the program's standard output (readLine); it is discarded
        // otherwise.
        bool readsOutput = false;
    };

    // Installs a desktop entry for the test client's windows (WM_CLASS "QuillaryTest") in
    // the display's home and makes it the desktop's file manager, the application whose
    // windows the panel lists first.
    static void makeTestClientTheFileViewer(const PrivateDisplay& display);
    // Makes the installed application of that desktop entry ("pcmanfm.desktop") the desktop's
    // file manager (mimeapps.list in the display's home).
    static void makeDefaultFileManager(const PrivateDisplay& display, const std::string& entry);
    // The program's preferences file in the display's home.
    static std::filesystem::path preferencesFile(const PrivateDisplay& display);
    // The bundle of this build, and the program in it.
    static std::filesystem::path bundleDirectory();
    static std::filesystem::path executable();

    // Throws std::runtime_error when the program cannot be started.
    QuillaryProgram(const PrivateDisplay& display, const Options& options);

    pid_t pid() const { return process_.pid(); }
    // Ends the program, as its destruction does.
    void terminate() { process_.terminate(); }
    void signal(int number) const { process_.signal(number); }
    // The next line the program wrote to its standard output (Options::readsOutput), without
    // its newline; nothing when none came before the timeout.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
        return process_.readLine(timeout);
    }
    // The program's wait status once it has ended by itself, or nothing after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout) { return process_.wait(timeout); }

    // The panel's window: the program's utility window titled "Quillary". Qt makes it when
    // it first shows the panel; XCB_NONE before.
    xcb_window_t findPanel(platform::X11Connection& connection) const;
    // A top-level window of the process with that title and window type (the atom's name,
    // "_NET_WM_WINDOW_TYPE_NORMAL" say), managed or not; XCB_NONE when there is none.
    static xcb_window_t findWindow(platform::X11Connection& connection, pid_t pid,
                                   const std::string& title, const std::string& windowType);
    // A viewable window of the process that no window manager manages (override-redirect),
    // other than `except`: an open menu; XCB_NONE when there is none.
    static xcb_window_t findPopup(platform::X11Connection& connection, pid_t pid,
                                  xcb_window_t except);
    // Every viewable window of the process that no window manager manages: the panel, open
    // menus and tooltips, from the bottom of the stack to its top.
    static std::vector<xcb_window_t> findPopups(platform::X11Connection& connection, pid_t pid);
    // A viewable window of the process anywhere below `top` (a window another program
    // embedded, such as a tray icon); XCB_NONE when there is none.
    static xcb_window_t findEmbedded(platform::X11Connection& connection, xcb_window_t top,
                                     pid_t pid);
    // The bundle's relaunch helper.
    static std::filesystem::path relaunchHelper();

private:
    static std::vector<std::string> command(const Options& options);
    static ChildProcess::Options processOptions(const PrivateDisplay& display,
                                                const Options& options);

    ChildProcess process_;
};

}  // namespace quillary::e2e
