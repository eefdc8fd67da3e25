// The panel's application menu over real Debian programs, the bundle's Quillary on a private
// Xvfb display with openbox: Python programs with Tk, a Tk shell program of several windows
// (e2e/TkPrograms.h), xterm with two desktop entries of its own, the tray trayer and MATE's file
// manager Caja (e2e/Caja.h). Each
// entry of the menu is chosen in turn, and the rows the panel then shows tell which
// application it stood for.
#include <gtest/gtest.h>
#include <xcb/xcb_ewmh.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "e2e/Caja.h"
#include "e2e/ChildProcess.h"
#include "e2e/PanelProbes.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/Screenshot.h"
#include "e2e/TkPrograms.h"
#include "e2e/X11TestClient.h"
#include "platform/x11/X11Error.h"

namespace {

using quillary::e2e::ChildProcess;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream{file} << text;
}

class ApplicationMenuTest : public quillary::e2e::ProgramTest {
protected:
    void SetUp() override {
        attach(std::make_unique<PrivateDisplay>());
        tk = std::make_unique<quillary::e2e::TkPrograms>(display->directory() / "programs");
        connection->selectEvents(connection->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    void TearDown() override {
        quillary.reset();
        programs.clear();
        ProgramTest::TearDown();
    }

    void start(const std::vector<std::string>& arguments) {
        ChildProcess::Options options;
        options.environment = display->environment();
        programs.push_back(std::make_unique<ChildProcess>(arguments, options));
    }
    // Waits until the window manager manages windows of all these titles.
    void waitForWindows(const std::vector<std::string>& titles) {
        ASSERT_TRUE(eventually([&] {
            std::vector<std::string> managed;
            for (xcb_window_t window : windows->clientList()) {
                try {
                    if (auto title = windows->title(window)) managed.push_back(*title);
                } catch (const platform::X11Error&) {
                    // gone meanwhile
                }
            }
            return std::all_of(titles.begin(), titles.end(), [&](const std::string& title) {
                return std::find(managed.begin(), managed.end(), title) != managed.end();
            });
        })) << "not every window came";
    }

    // Waits for the program to show its panel.
    void findPanel() {
        panel = shownPanel();
        ASSERT_NE(panel, XCB_NONE);
    }
    std::size_t rowCount() {
        if (!input->isViewable(panel)) return 0;
        return quillary::e2e::panelRowMarks(
                   quillary::e2e::grabScreen(connection->xcb(), windows->frame(panel)))
            .size();
    }
    // Opens the panel's application menu; false when it does not open.
    bool openMenu() {
        const platform::X11Rect frame = windows->frame(panel);
        input->click(frame.x + static_cast<int>(frame.width) / 2, frame.y + 30);
        return eventually([&] { return menu() != XCB_NONE; }) && programHasHandledInput(panel);
    }
    xcb_window_t menu() { return QuillaryProgram::findPopup(*connection, quillary->pid(), panel); }
    // Chooses an entry of the menu with the keyboard: `key` pressed `times` from the top.
    void choose(xkb_keysym_t key, int times) {
        ASSERT_TRUE(openMenu()) << "the application menu did not open";
        for (int i = 0; i < times; ++i) input->type(key);
        input->type(XKB_KEY_Return);
        ASSERT_TRUE(eventually([&] { return menu() == XCB_NONE; }));
    }

    // Chooses an entry of the menu as `choose` does and returns the rows the panel shows then,
    // expecting one of the counts.
    std::size_t chooseAndCount(xkb_keysym_t key, int times,
                               const std::vector<std::size_t>& counts) {
        choose(key, times);
        // A count holds once it stays the same across a turn of the program's event queue: a
        // panel caught while it redraws for another application shows the rows of neither.
        const auto expected = [&](std::size_t count) {
            return std::find(counts.begin(), counts.end(), count) != counts.end();
        };
        const auto until = std::chrono::steady_clock::now() + patience;
        std::size_t previous = rowCount();
        programHasHandledInput(panel);
        std::size_t shown = rowCount();
        while (!(shown == previous && expected(shown)) &&
               std::chrono::steady_clock::now() < until) {
            previous = shown;
            programHasHandledInput(panel);
            shown = rowCount();
        }
        EXPECT_TRUE(shown == previous && expected(shown))
            << "entry " << times << ": " << shown << " rows";
        return shown;
    }

    std::unique_ptr<quillary::e2e::TkPrograms> tk;
    std::vector<std::unique_ptr<ChildProcess>> programs;
    xcb_window_t panel = XCB_NONE;
};

TEST_F(ApplicationMenuTest, EachProgramIsOneEntryUnderItsOwnNameAndTheTrayIsNone) {
    QuillaryProgram::makeTestClientTheFileViewer(*display);
    // xterm's two entries: the settings first by file name, with an option xterm is not
    // started with; Debian's own entry, which names its class, is hidden.
    const auto applications = display->directory() / "data" / "applications";
    writeFile(applications / "org.example.xterm-settings.desktop",
              "[Desktop Entry]\nType=Application\nName=Terminal Settings\n"
              "Exec=xterm -xrm preferences\n");
    writeFile(applications / "org.example.xterm.desktop",
              "[Desktop Entry]\nType=Application\nName=Terminal\nExec=xterm\n");
    writeFile(applications / "debian-xterm.desktop",
              "[Desktop Entry]\nType=Application\nHidden=true\n");

    quillary::e2e::X11TestClient viewer{*display};
    viewer.openWindow("Home");
    start({"/usr/bin/trayer", "--edge", "bottom", "--widthtype", "pixel", "--width", "100"});
    start({"/usr/bin/xterm", "-T", "Shell"});
    // Two Python programs (of one class, "Tk") and a Tk shell program, each of several
    // windows: two, three and four rows.
    start(tk->python({"Py A", "Py A 2"}));
    start(tk->python({"Py B", "Py B 2", "Py B 3"}));
    start(tk->wish({"Wish", "Wish 2", "Wish 3", "Wish 4"}));
    waitForWindows({"Home", "panel", "Shell", "Py A", "Py A 2", "Py B", "Py B 2", "Py B 3", "Wish",
                    "Wish 2", "Wish 3", "Wish 4"});

    settleFrontWindow();
    quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
    findPanel();
    ASSERT_TRUE(eventually([&] { return rowCount() == 1; })) << rowCount() << " rows";
    ASSERT_TRUE(openMenu());
    quillary::e2e::keepScreenshot(
        quillary::e2e::grabScreen(connection->xcb(), windows->frame(menu())),
        "application-menu-real-programs");
    input->type(XKB_KEY_Escape);
    ASSERT_TRUE(eventually([&] { return menu() == XCB_NONE; }));

    // In the menu's order: "Terminal", "Test Viewer", "Tk" twice (two processes, two
    // applications), "Windows.tcl"; the tray's "panel" nowhere, not even last.
    // Each choice shows another number of rows than the one before, so that a choice that
    // changed nothing is seen.
    chooseAndCount(XKB_KEY_Down, 5, {4});
    const std::size_t firstTk = chooseAndCount(XKB_KEY_Down, 3, {2, 3});
    chooseAndCount(XKB_KEY_Down, 4, {5 - firstTk});
    chooseAndCount(XKB_KEY_Down, 1, {1});
    chooseAndCount(XKB_KEY_Up, 1, {4});
    quillary::e2e::keepScreenshot(
        quillary::e2e::grabScreen(connection->xcb(), windows->frame(panel)),
        "panel-tk-program-of-four-windows");
}

// Icons as programs install them now: an entry's icon only as an SVG file in hicolor's
// scalable folder (as gedit and FeatherPad install theirs), and an entry naming an icon no
// theme has, whose window carries its own (_NET_WM_ICON). Among them a program with a name in
// lower case. The menu draws the SVG file and the window's icon, and orders the names as a
// reader does.
TEST_F(ApplicationMenuTest, EntriesShowTheirScalableOrTheirWindowsIconsInReadersOrder) {
    QuillaryProgram::makeTestClientTheFileViewer(*display);
    const auto data = display->directory() / "data";
    writeFile(data / "icons" / "hicolor" / "index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n"
              "[scalable/apps]\nSize=128\nType=Scalable\nMinSize=8\nMaxSize=512\n");
    writeFile(data / "icons" / "hicolor" / "scalable" / "apps" / "org.example.Drawing.svg",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\">"
              "<rect width=\"128\" height=\"128\" fill=\"#ff00ff\"/></svg>\n");
    writeFile(data / "applications" / "org.example.Drawing.desktop",
              "[Desktop Entry]\nType=Application\nName=drawing\nIcon=org.example.Drawing\n"
              "StartupWMClass=QuillaryDrawing\nExec=drawing\n");
    writeFile(data / "applications" / "org.example.Painter.desktop",
              "[Desktop Entry]\nType=Application\nName=Painter\nIcon=org.example.Painter\n"
              "StartupWMClass=QuillaryPainter\nExec=painter\n");
    quillary::e2e::X11TestClient viewer{*display};
    viewer.openWindow("Home");
    quillary::e2e::X11TestClient drawing{*display};
    drawing.openWindow("Sketch", {.instanceName = "drawing", .className = "QuillaryDrawing"});
    // Its icon's top row: red, green, blue.
    quillary::e2e::X11TestClient painter{*display};
    painter.openWindow("Canvas",
                       {.instanceName = "painter", .className = "QuillaryPainter", .withIcon = true});
    waitForWindows({"Home", "Sketch", "Canvas"});

    settleFrontWindow();
    quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
    findPanel();
    ASSERT_TRUE(openMenu()) << "the application menu did not open";
    // The first line of the menu's picture where the colour shows, if it does.
    const auto firstLineOf = [](const platform::ArgbImage& pixels, std::uint32_t colour) {
        for (std::uint32_t y = 0; y < pixels.height; ++y) {
            for (std::uint32_t x = 0; x < pixels.width; ++x) {
                if (quillary::e2e::isNear(pixels.pixels[y * pixels.width + x], colour, 24)) {
                    return std::optional<std::uint32_t>(y);
                }
            }
        }
        return std::optional<std::uint32_t>();
    };
    platform::ArgbImage shown;
    std::optional<std::uint32_t> magenta, red;
    eventually([&] {
        shown = quillary::e2e::grabScreen(connection->xcb(), windows->frame(menu()));
        magenta = firstLineOf(shown, 0xFF00FF);
        red = firstLineOf(shown, 0xFF0000);
        return magenta && red;
    });
    quillary::e2e::keepScreenshot(shown, "application-menu-scalable-and-window-icons");
    ASSERT_TRUE(magenta) << "the SVG icon is not drawn";
    ASSERT_TRUE(red) << "the window's icon is not drawn";
    // "drawing", then "Painter", then "Test Viewer" (the circle).
    EXPECT_LT(*magenta, *red);
}

TEST_F(ApplicationMenuTest, StartedBeforeAnyFileManagerTheChordSelectsTheFrontApplication) {
    // A session of openbox alone: nothing to select at start.
    quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
    findPanel();
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_EQ(rowCount(), 0u);

    // A Tk program of two windows comes, and its main window has the focus.
    start(tk->wish({"Editor", "Editor 2"}));
    waitForWindows({"Editor", "Editor 2"});
    xcb_window_t editor = XCB_NONE;
    for (xcb_window_t window : windows->clientList()) {
        if (windows->title(window) == "Editor") editor = window;
    }
    xcb_ewmh_request_change_active_window(connection->ewmh(), connection->screenNumber(), editor,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          connection->serverTime(), windows->activeWindow());
    connection->flush();
    ASSERT_TRUE(eventually([&] { return windows->activeWindow() == editor; }));

    // The chord shows its windows. The program hears of the focus on a connection of its own,
    // which nothing here can wait for: a focus it learns of after the chord closes the panel,
    // and the user chords again.
    input->movePointer(640, 400);
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L});
        shown = eventually([&] { return input->isViewable(panel) && rowCount() == 2; });
    }
    EXPECT_TRUE(shown) << rowCount() << " rows";
    quillary::e2e::keepScreenshot(
        quillary::e2e::grabScreen(connection->xcb(), windows->frame(panel)),
        "panel-front-application-chosen-at-the-chord");
}

// A MATE session: Caja draws the desktop and shows two folders, and is the handler of folders,
// whose entries, like all of Caja's but its browser's, are hidden from menus. Another program is
// in front as Quillary starts: the panel it shows at once lists Caja's windows all the same, and
// its menu offers Caja beside that program.
TEST_F(ApplicationMenuTest, UnderMateCajaIsTheFileManagerSelectedFromTheStartAndOffered) {
    QuillaryProgram::makeDefaultFileManager(*display, "caja-folder-handler.desktop");
    quillary::e2e::Caja caja{*display, {.drawsDesktop = true}};
    caja.openFolder("Documents");
    caja.openFolder("Music");
    waitForWindows({"Documents", "Music"});
    quillary::e2e::X11TestClient other{*display};
    const xcb_window_t notes = other.openWindow("Notes");
    ASSERT_TRUE(eventually([&] { return windows->activeWindow() == notes; }));

    settleFrontWindow();
    quillary = std::make_unique<QuillaryProgram>(
        *display, QuillaryProgram::Options{.environment = {"XDG_CURRENT_DESKTOP=MATE"}});
    findPanel();
    // Caja's two folders, not the front program's one window nor Caja's desktop.
    ASSERT_TRUE(eventually([&] { return rowCount() == 2; })) << rowCount() << " rows";
    quillary::e2e::keepScreenshot(
        quillary::e2e::grabScreen(connection->xcb(), windows->frame(panel)),
        "panel-caja-under-mate");

    // In the menu's order: "Caja", then the front program ("QuillaryTest").
    chooseAndCount(XKB_KEY_Down, 2, {1});
    chooseAndCount(XKB_KEY_Down, 1, {2});
}

}  // namespace
