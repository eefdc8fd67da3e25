// The whole program on a real X server: the bundle's Quillary on a private Xvfb display with
// openbox, the test client's windows as the file manager's, and input through XTEST. The
// tests read what a user would see from the server: whether the panel is mapped, where, how
// opaque (_NET_WM_WINDOW_OPACITY), the screen's pixels for its rows, and the active window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ProgramTest.h"
#include "e2e/ChildProcess.h"
#include "e2e/FileManager.h"
#include "e2e/PanelProbes.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/ScreenModes.h"
#include "e2e/Screenshot.h"
#include "e2e/TestInput.h"
#include "e2e/X11TestClient.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/system/UserDefaults.h"
#include "platform/testing/UnreadableReplacements.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Connection;
using platform::X11Rect;
using quillary::e2e::ChildProcess;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;
using quillary::e2e::TestInput;
using quillary::e2e::X11TestClient;
using quillary::e2e::closeButtonRed;
using quillary::e2e::minimizeButtonYellow;
using quillary::e2e::zoomButtonGreen;
using namespace std::chrono_literals;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

Point centre(const X11Rect& rect) {
    return {rect.x + static_cast<int>(rect.width) / 2, rect.y + static_cast<int>(rect.height) / 2};
}

// Centred to the pixel: an odd size cannot be halved exactly.
void expectCentredOn(const X11Rect& frame, Point point) {
    EXPECT_NEAR(frame.x + frame.width / 2.0, point.x, 0.5) << frame.x << "+" << frame.width;
    EXPECT_NEAR(frame.y + frame.height / 2.0, point.y, 0.5) << frame.y << "+" << frame.height;
}

class QuillaryTest : public quillary::e2e::ProgramTest {
protected:
    // The display the tests of a fixture run on.
    virtual PrivateDisplay::Options displayOptions() const { return {}; }

    void SetUp() override {
        auto privateDisplay = std::make_unique<PrivateDisplay>(displayOptions());
        QuillaryProgram::makeTestClientTheFileViewer(*privateDisplay);
        attach(std::move(privateDisplay));
        connection->selectEvents(connection->root(), XCB_EVENT_MASK_PROPERTY_CHANGE |
                                                         XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        recorder = connection->subscribe([this](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window == connection->root() &&
                notify.atom == connection->ewmh()->_NET_ACTIVE_WINDOW) {
                activeWindows.push_back(windows->activeWindow());
            } else if (notify.window == panel &&
                       notify.atom == connection->atom("_NET_WM_WINDOW_OPACITY")) {
                ++opacityChanges;
            }
        });
    }

    // Moves the pointer there, and on by a point and back, until the condition holds: the
    // program may start watching the pointer only after its panel shows, and a user's hand
    // makes more than one motion.
    bool movePointerUntil(int x, int y, const std::function<bool()>& condition) {
        int nudge = 0;
        return eventually([&] {
            if (condition()) return true;
            input->movePointer(x + nudge, y);
            nudge = 1 - nudge;
            return false;
        });
    }

    // Activates the window as a pager does, and waits until the window manager has.
    void activate(xcb_window_t window) {
        xcb_ewmh_request_change_active_window(connection->ewmh(), connection->screenNumber(),
                                              window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              connection->serverTime(), windows->activeWindow());
        connection->flush();
        ASSERT_TRUE(eventually([&] { return windows->activeWindow() == window; }));
    }

    // The row of the window among the listed ones: they are listed front to back, in the
    // window manager's stacking order from the top.
    std::size_t rowOf(xcb_window_t window, const std::vector<xcb_window_t>& listed) {
        std::size_t row = 0;
        const std::vector<xcb_window_t> stacking = windows->clientListStacking();
        for (auto it = stacking.rbegin(); it != stacking.rend() && *it != window; ++it) {
            if (std::find(listed.begin(), listed.end(), *it) != listed.end()) ++row;
        }
        return row;
    }

    bool isManaged(xcb_window_t window) {
        const std::vector<xcb_window_t> clients = windows->clientList();
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }

    // Waits for the program to show its panel for the first time and starts watching it.
    void findPanel() {
        panel = shownPanel();
        ASSERT_NE(panel, XCB_NONE);
        connection->selectEvents(panel, XCB_EVENT_MASK_PROPERTY_CHANGE);
        ASSERT_TRUE(programHasHandledInput(panel));
    }

    // Waits for the panel to show and for the program to have done all it does with it. The
    // pointer monitors that start with the panel listen on a connection of their own, so a
    // pointer moved the moment the panel maps could pass before they listen.
    bool panelShownAndSettled() {
        return eventually([&] { return panelShown(); }) && programHasHandledInput(panel);
    }

    bool panelShown() { return input->isViewable(panel); }
    X11Rect panelFrame() { return windows->frame(panel); }
    // What the window manager would compose: 1 when the window sets no opacity.
    double panelOpacity() {
        const auto value = windows->property(panel, connection->atom("_NET_WM_WINDOW_OPACITY"),
                                             XCB_ATOM_CARDINAL);
        if (!value || value->values32().empty()) return 1.0;
        return value->values32().front() / 4294967295.0;
    }

    // The centres of the rows' close buttons on the screen, from the top.
    std::vector<Point> rows() {
        const X11Rect frame = panelFrame();
        std::vector<Point> found;
        for (const auto& mark :
             quillary::e2e::panelRowMarks(quillary::e2e::grabScreen(connection->xcb(), frame))) {
            found.push_back({frame.x + mark.x, frame.y + mark.y});
        }
        return found;
    }

    bool showsRows(std::size_t count) { return panelShown() && rows().size() == count; }

    // The rows once the panel has settled after a change of its rows: resized, it moves onto
    // the pointer again, and a compositor shows it there a moment after the program has drawn
    // it. Two readings of the frame and the screen agree, the program having handled what
    // came before.
    std::vector<Point> settledRows() {
        std::vector<Point> last;
        X11Rect lastFrame{};
        bool read = false;
        const bool settled = eventually([&] {
            if (!programHasHandledInput(panel)) return false;
            const X11Rect frame = panelFrame();
            std::vector<Point> now = rows();
            const bool same = read && now == last && frame == lastFrame;
            last = std::move(now);
            lastFrame = frame;
            read = true;
            return same;
        });
        EXPECT_TRUE(settled) << "the panel did not settle";
        return last;
    }

    // Makes the chord the program starts with: Control, Option (Alt) and Shift.
    void pressChord() { input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L}); }

    void startProgram(QuillaryProgram::Options options = {}) {
        if (displayOptions().windowManager) settleFrontWindow();
        quillary = std::make_unique<QuillaryProgram>(*display, options);
    }

    // A program installed on this machine, started on the display in its private home.
    std::unique_ptr<ChildProcess> startInstalled(const std::vector<std::string>& arguments) {
        ChildProcess::Options options;
        options.environment = display->environment();
        return std::make_unique<ChildProcess>(arguments, options);
    }
    // What the window manager leaves to windows: _NET_WORKAREA of the first desktop.
    X11Rect workArea() {
        const auto area = windows->property(connection->root(), connection->ewmh()->_NET_WORKAREA,
                                            XCB_ATOM_CARDINAL);
        if (!area || area->values32().size() < 4) return {0, 0, 1280, 800};
        const std::vector<std::uint32_t> v = area->values32();
        return {static_cast<int>(v[0]), static_cast<int>(v[1]), v[2], v[3]};
    }
    static bool contains(const X11Rect& outer, const X11Rect& inner) {
        return inner.x >= outer.x && inner.y >= outer.y &&
               inner.x + static_cast<int>(inner.width) <= outer.x + static_cast<int>(outer.width) &&
               inner.y + static_cast<int>(inner.height) <= outer.y + static_cast<int>(outer.height);
    }
    // Gives the window a new title, as a program retitling its window does.
    void retitle(xcb_window_t window, const std::string& title) {
        const std::pair<xcb_atom_t, xcb_atom_t> names[] = {
            {connection->ewmh()->_NET_WM_NAME, connection->atom("UTF8_STRING")},
            {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}};
        for (const auto& [property, type] : names) {
            xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, window, property, type, 8,
                                static_cast<std::uint32_t>(title.size()), title.data());
        }
        connection->flush();
    }
    // An open menu of the program's.
    xcb_window_t openMenu() {
        return QuillaryProgram::findPopup(*connection, quillary->pid(), panel);
    }
    // Chooses the last application of the panel's menu, as a user does with the keyboard.
    void chooseLastApplication() {
        settledRows();
        const X11Rect frame = panelFrame();
        input->click(centre(frame).x, frame.y + 30);  // the application menu's button
        ASSERT_TRUE(eventually([&] { return openMenu() != XCB_NONE; }))
            << "the application menu did not open";
        // The menu takes the keyboard once the program has seen it mapped.
        ASSERT_TRUE(programHasHandledInput(panel));
        input->type(XKB_KEY_Up);
        input->type(XKB_KEY_Return);
    }
    platform::ArgbImage panelPixels() {
        return quillary::e2e::grabScreen(connection->xcb(), panelFrame());
    }

    void TearDown() override {
        recorder.cancel();
        ProgramTest::TearDown();
    }

    platform::X11Subscription recorder;
    xcb_window_t panel = XCB_NONE;
    std::vector<xcb_window_t> activeWindows;
    int opacityChanges = 0;
};

TEST_F(QuillaryTest, TheChordShowsTheViewersWindowsAtThePointerAndTheRowsActOnThem) {
    X11TestClient client{*display};
    const xcb_window_t alpha = client.openWindow("Alpha");
    const xcb_window_t beta = client.openWindow("Beta");
    const xcb_window_t untitled = client.openWindow("");
    // Another application is in front.
    X11TestClient otherClient{*display};
    const xcb_window_t other =
        otherClient.openWindow("Elsewhere", {.instanceName = "other", .className = "Other"});
    ASSERT_TRUE(eventually([&] {
        return isManaged(alpha) && isManaged(beta) && isManaged(untitled) &&
               windows->activeWindow() == other;
    }));

    // With the instructions seen, the program shows the panel at the pointer as it starts.
    input->movePointer(300, 250);
    startProgram();
    findPanel();
    expectCentredOn(panelFrame(), {300, 250});
    // Far enough from it, the panel goes.
    ASSERT_TRUE(movePointerUntil(1200, 750, [&] { return !panelShown(); }));

    // The chord shows it centred on the pointer, opaque, with a row for each titled window.
    const Point at{640, 400};
    input->movePointer(at.x, at.y);
    pressChord();
    ASSERT_TRUE(eventually([&] { return showsRows(2); })) << rows().size() << " rows";
    ASSERT_TRUE(programHasHandledInput(panel));
    const X11Rect frame = panelFrame();
    expectCentredOn(frame, at);
    EXPECT_EQ(panelOpacity(), 1.0);
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), frame), "panel");

    // 125 points from its nearest edge it is half transparent.
    EXPECT_TRUE(movePointerUntil(frame.x + static_cast<int>(frame.width) + 125, at.y,
                                 [&] { return std::abs(panelOpacity() - 0.5) < 0.01; }))
        << panelOpacity();

    // A click on the panel leaves the active window alone; a click on "Beta" activates it,
    // and the panel goes as another application comes to the front.
    const std::vector<Point> shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    activeWindows.clear();
    input->click(frame.x + 4, frame.y + static_cast<int>(frame.height) - 4);
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_EQ(input->focused(), other);
    // Past the three buttons, on the title.
    input->click(shown[rowOf(beta, {alpha, beta})].x + 70, shown[rowOf(beta, {alpha, beta})].y);
    EXPECT_TRUE(eventually([&] { return windows->activeWindow() == beta && !panelShown(); }));
    // The change that the last look found may still wait in the queue: it is heard first.
    connection->roundTrip();
    connection->dispatchPending();
    // The window manager passes the focus through none on its way.
    EXPECT_EQ(std::count(activeWindows.begin(), activeWindows.end(), panel), 0);
    ASSERT_FALSE(activeWindows.empty());
    EXPECT_EQ(activeWindows.back(), beta);

    // Escape hides it.
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    input->type(XKB_KEY_Escape);
    EXPECT_TRUE(eventually([&] { return !panelShown(); }));

    // 250 points away it goes, and the pointer no longer moves it: nothing changes its
    // opacity until the chord shows it again.
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    const X11Rect again = panelFrame();
    ASSERT_TRUE(movePointerUntil(again.x + static_cast<int>(again.width) + 250,
                                 centre(again).y, [&] { return !panelShown(); }));
    EXPECT_EQ(panelOpacity(), 0.0);
    connection->roundTrip();
    connection->dispatchPending();
    opacityChanges = 0;
    input->movePointer(again.x + static_cast<int>(again.width) + 100, centre(again).y);
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    connection->roundTrip();
    connection->dispatchPending();
    EXPECT_EQ(opacityChanges, 1) << "only the chord's own change to opaque";
    EXPECT_EQ(panelOpacity(), 1.0);

    // The red button of "Alpha" closes it, and the list keeps one row.
    ASSERT_TRUE(eventually([&] { return showsRows(2); }));
    const std::vector<Point> before = rows();
    const std::size_t alphaRow = rowOf(alpha, {alpha, beta});
    input->click(before[alphaRow].x, before[alphaRow].y);
    EXPECT_TRUE(eventually([&] { return !isManaged(alpha) && showsRows(1); }))
        << rows().size() << " rows";
    EXPECT_TRUE(isManaged(beta));
}

// Programs the project did not write, as a user runs them: pcmanfm as the desktop's file
// manager with two windows, two xterm windows (one process each), the compositor xcompmgr,
// and a system tray (trayer) that starts after the program.
TEST_F(QuillaryTest, RealApplicationsATrayStartedLaterAndACompositor) {
    const auto compositor = startInstalled({"/usr/bin/xcompmgr"});
    // pcmanfm stays running without windows, and opens the windows its later calls ask for.
    quillary::e2e::FileManager files{*display};
    const auto openFolder = [&](const char* name) {
        files.openFolder(name);
        const xcb_window_t window = managedWindowTitled(name);
        EXPECT_EQ(window ? windows->pid(window).value_or(0) : 0, files.pid())
            << name << " not the daemon's";
        return window;
    };
    const xcb_window_t one = openFolder("One");
    const xcb_window_t two = openFolder("Two");
    const auto firstTerm = startInstalled({"/usr/bin/xterm", "-T", "Term One"});
    const auto secondTerm = startInstalled({"/usr/bin/xterm", "-T", "Term Two"});
    const xcb_window_t termOne = managedWindowTitled("Term One");
    managedWindowTitled("Term Two");
    ASSERT_TRUE(one && two && termOne);
    // The front window is settled before the program starts (the xterms map in either order):
    // a front application that changes later closes the panel the program shows at start.
    activate(termOne);

    // The panel shows at the pointer at start, with the file manager's two windows.
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return showsRows(2); })) << rows().size() << " rows";
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), {0, 0, 1280, 800}),
                                  "panel-over-real-applications");

    // Under the compositor the opacity follows the pointer, with no other event to carry it.
    const X11Rect frame = panelFrame();
    const int right = frame.x + static_cast<int>(frame.width);
    EXPECT_TRUE(movePointerUntil(right + 125, centre(frame).y, [&] {
        return std::abs(panelOpacity() - 0.5) < 0.01;
    })) << panelOpacity();
    EXPECT_TRUE(movePointerUntil(right + 200, centre(frame).y, [&] {
        return std::abs(panelOpacity() - 0.2) < 0.01;
    })) << panelOpacity();
    ASSERT_TRUE(movePointerUntil(right + 260, centre(frame).y, [&] { return !panelShown(); }));

    // Front to back: with "Two" (opened last) in front of "One" and an xterm in front of
    // both, the first row is "Two"; a click on it activates it.
    activate(two);
    activate(termOne);
    input->movePointer(640, 400);
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    ASSERT_TRUE(eventually([&] { return showsRows(2); }));
    input->click(rows()[0].x + 70, rows()[0].y);
    EXPECT_TRUE(eventually([&] { return windows->activeWindow() == two && !panelShown(); }))
        << "active " << windows->activeWindow() << ", One " << one << ", Two " << two;

    // With the pointer in a corner the whole panel stays inside the work area.
    input->movePointer(2, 2);
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    EXPECT_TRUE(contains(workArea(), panelFrame()))
        << panelFrame().x << "," << panelFrame().y << " " << panelFrame().width << "x"
        << panelFrame().height;
    input->type(XKB_KEY_Escape);
    ASSERT_TRUE(eventually([&] { return !panelShown(); }));

    // Closing the file manager's last window keeps it selected, with no rows, although
    // xterm has windows to show: its process still runs. (An xterm is in front, so that
    // closing the file manager's windows passes the focus to no one.)
    activate(termOne);
    input->movePointer(640, 400);
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    ASSERT_TRUE(eventually([&] { return showsRows(2); }));
    input->click(rows()[0].x, rows()[0].y);
    ASSERT_TRUE(eventually([&] { return !isManaged(two) && showsRows(1); }))
        << "Two managed " << isManaged(two) << ", One managed " << isManaged(one) << ", "
        << rows().size() << " rows, shown " << panelShown();
    const std::vector<Point> lastRow = settledRows();
    ASSERT_EQ(lastRow.size(), 1u);
    input->click(lastRow[0].x, lastRow[0].y);
    ASSERT_TRUE(eventually([&] { return !isManaged(one); }))
        << "shown " << panelShown() << ", " << rows().size() << " rows";
    connection->roundTrip();
    ASSERT_TRUE(programHasHandledInput(panel));
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_TRUE(panelShown());
    // The window's end reaches the list as a notification, which it follows in its own time.
    EXPECT_TRUE(eventually([&] { return rows().empty(); })) << rows().size() << " rows";
    quillary::e2e::keepScreenshot(panelPixels(), "panel-application-without-windows");

    // The two xterm windows, of two processes, are one application in the menu (the last
    // entry, after the file manager) with two rows.
    chooseLastApplication();
    ASSERT_TRUE(eventually([&] { return showsRows(2); })) << rows().size() << " rows";

    // A new title shows while the panel is open.
    ASSERT_TRUE(programHasHandledInput(panel));
    const platform::ArgbImage before = panelPixels();
    retitle(termOne, "Term One * with a much longer title than before");
    EXPECT_TRUE(eventually([&] {
        const platform::ArgbImage now = panelPixels();
        return now.width != before.width || now.pixels != before.pixels;
    })) << "the panel did not change";

    // The tray starts now; the program's icon joins it, and a left click opens its menu.
    const auto tray = startInstalled({"/usr/bin/trayer", "--edge", "bottom", "--align", "right",
                                      "--widthtype", "request", "--height", "24"});
    xcb_window_t trayWindow = XCB_NONE;
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(eventually([&] {
        for (xcb_window_t window : windows->clientList()) {
            try {
                if (windows->pid(window) == tray->pid()) trayWindow = window;
            } catch (const platform::X11Error&) {
            }
        }
        if (trayWindow == XCB_NONE) return false;
        icon = QuillaryProgram::findEmbedded(*connection, trayWindow, quillary->pid());
        return icon != XCB_NONE;
    })) << "the tray icon never appeared";
    // The icon may be embedded before the toolkit takes clicks on it: the click is repeated
    // until a menu opens, each time after a wait long enough for the menu to show.
    xcb_window_t trayMenu = XCB_NONE;
    for (int attempt = 0; attempt < 5 && trayMenu == XCB_NONE; ++attempt) {
        const X11Rect iconFrame = windows->frame(icon);
        input->click(centre(iconFrame).x, centre(iconFrame).y);
        const auto deadline = X11Connection::Clock::now() + 3s;
        while (X11Connection::Clock::now() < deadline &&
               (trayMenu = openMenu()) == XCB_NONE) {
            connection->waitForEvents(X11Connection::Clock::now() + 20ms);
            connection->dispatchPending();
        }
    }
    ASSERT_NE(trayMenu, XCB_NONE) << "a left click opened no menu";
    // The menu with the tray below it.
    const X11Rect menuArea = windows->frame(trayMenu);
    const X11Rect trayArea = windows->frame(trayWindow);
    const int left = std::min(menuArea.x, trayArea.x);
    const int top = std::min(menuArea.y, trayArea.y);
    const int rightEdge = std::max(menuArea.x + static_cast<int>(menuArea.width),
                                   trayArea.x + static_cast<int>(trayArea.width));
    const int bottom = std::max(menuArea.y + static_cast<int>(menuArea.height),
                                trayArea.y + static_cast<int>(trayArea.height));
    const X11Rect around{left, top, static_cast<std::uint32_t>(rightEdge - left),
                         static_cast<std::uint32_t>(bottom - top)};
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), around),
                                  "tray-menu-real-tray");

    // Its "Settings" entry, through its key equivalent, opens the settings window, once the
    // menu has taken the keyboard.
    ASSERT_TRUE(programHasHandledInput(panel));
    input->press(XKB_KEY_Control_L);
    input->type(XKB_KEY_comma);
    input->release(XKB_KEY_Control_L);
    EXPECT_TRUE(eventually([&] {
        const xcb_window_t settings = QuillaryProgram::findWindow(
            *connection, quillary->pid(), "Settings", "_NET_WM_WINDOW_TYPE_DIALOG");
        return settings != XCB_NONE && input->isViewable(settings);
    })) << "no settings window";
}

// Programs no desktop entry knows are applications too, named by their WM_CLASS: xmessage,
// and a copy of xterm under a name of its own whose two processes make one application. The
// tool's second window has a title that xterm writes as COMPOUND_TEXT.
TEST_F(QuillaryTest, ProgramsWithoutADesktopEntryAreListedByTheirClass) {
    // Three windows of the file viewer, so that each application shows its own number of rows.
    X11TestClient viewer{*display};
    for (const char* title : {"Alpha", "Beta", "Gamma"}) viewer.openWindow(title);
    const std::filesystem::path tool = display->directory() / "bin" / "mytool";
    std::filesystem::create_directories(tool.parent_path());
    std::filesystem::copy_file("/usr/bin/xterm", tool);
    const auto startTool = [&](const std::string& title) {
        ChildProcess::Options options;
        options.environment = display->environment();
        options.environment.push_back("LC_ALL=C.UTF-8");
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{tool.string(), "-class", "MyTool", "-T", title}, options);
    };
    const auto toolOne = startTool("Tool One");
    const auto toolTwo = startTool("\u0418\u043d\u0441\u0442\u0440\u0443\u043c\u0435\u043d\u0442 2");
    const auto note = startInstalled({"/usr/bin/xmessage", "-title", "Note", "A note"});
    managedWindowTitled("Tool One");
    managedWindowTitled("Note");
    managedWindowTitled("\u0418\u043d\u0441\u0442\u0440\u0443\u043c\u0435\u043d\u0442 2");

    input->movePointer(640, 400);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return showsRows(3); })) << rows().size() << " rows";

    // The menu lists, with the viewer's "Test Viewer", "MyTool" first, twice (each process of a
    // program without an entry is an application of its own), and "Xmessage" last.
    const auto choose = [&](xkb_keysym_t key) {
        const X11Rect frame = panelFrame();
        input->click(centre(frame).x, frame.y + 30);  // the application menu's button
        ASSERT_TRUE(eventually([&] { return openMenu() != XCB_NONE; }))
            << "the application menu did not open";
        quillary::e2e::keepScreenshot(
            quillary::e2e::grabScreen(connection->xcb(), windows->frame(openMenu())),
            "application-menu-programs-without-entry");
        // The menu takes the keyboard once the program has seen it mapped.
        ASSERT_TRUE(programHasHandledInput(panel));
        input->type(key);
        input->type(XKB_KEY_Return);
    };
    choose(XKB_KEY_Down);
    EXPECT_TRUE(eventually([&] { return showsRows(1); })) << rows().size() << " rows of MyTool";
    ASSERT_TRUE(programHasHandledInput(panel));
    quillary::e2e::keepScreenshot(panelPixels(), "panel-program-without-entry");
    choose(XKB_KEY_Up);
    EXPECT_TRUE(eventually([&] { return showsRows(1); })) << rows().size() << " rows of Xmessage";
}

// One Quillary per user and display. A second start hands over to the running one, which shows
// its panel at the pointer, and ends with status 0; of two starts at once one stays; and one
// that was killed leaves nothing that stops the next.
TEST_F(QuillaryTest, ASecondStartReopensTheRunningProgramAndEnds) {
    X11TestClient client{*display};
    client.openWindow("Alpha");
    startProgram();
    findPanel();
    input->type(XKB_KEY_Escape);
    ASSERT_TRUE(eventually([&] { return !panelShown(); }));

    // The panel shows again, at the pointer, when the program is started a second time.
    input->movePointer(300, 250);
    QuillaryProgram second(*display, {});
    const std::optional<int> status = second.wait(patience);
    ASSERT_TRUE(status) << "the second start did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    ASSERT_TRUE(panelShownAndSettled()) << "the running program did not reopen";
    expectCentredOn(panelFrame(), {300, 250});
    EXPECT_EQ(quillary::e2e::processesOnDisplay(*display, QuillaryProgram::executable()),
              std::vector<pid_t>{quillary->pid()});

    // Two starts at once: one ends with status 0, the other shows its panel and stays.
    quillary.reset();
    panel = XCB_NONE;
    std::vector<std::unique_ptr<QuillaryProgram>> starts;
    for (int i = 0; i < 2; ++i) starts.push_back(std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{}));
    std::optional<std::size_t> ended;
    ASSERT_TRUE(eventually([&] {
        for (std::size_t i = 0; i < starts.size() && !ended; ++i) {
            if (const std::optional<int> end = starts[i]->wait(0ms)) {
                EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 0) << *end;
                ended = i;
            }
        }
        return ended.has_value();
    })) << "both starts kept running";
    quillary = std::move(starts[1 - *ended]);
    findPanel();
    EXPECT_EQ(quillary::e2e::processesOnDisplay(*display, QuillaryProgram::executable()),
              std::vector<pid_t>{quillary->pid()});

    // Killed, it leaves the display free: the next start is the program.
    quillary->signal(SIGKILL);
    ASSERT_TRUE(quillary->wait(patience));
    quillary.reset();
    panel = XCB_NONE;
    startProgram();
    findPanel();
    EXPECT_FALSE(quillary->wait(0ms)) << "the start after the kill ended";
}

// A logout sends SIGTERM: the program quits as its Quit does, with status 0, and leaves nothing
// in the temporary or runtime directories, though it has listed a window with an icon.
TEST_F(QuillaryTest, SigtermEndsTheProgramWellAndLeavesNothingBehind) {
    X11TestClient client{*display};
    const xcb_window_t alpha = client.openWindow("Alpha", {.withIcon = true});
    X11TestClient other{*display};
    const xcb_window_t unlisted = other.openWindow(
        "Other", {.instanceName = "other", .className = "Unlisted", .withIcon = true});
    // The front window is settled before the program starts: a front application that changes
    // later closes the panel the program shows at start.
    ASSERT_TRUE(eventually([&] { return isManaged(alpha) && isManaged(unlisted); }));
    activate(unlisted);
    const std::filesystem::path temporary = display->directory() / "tmp";
    const std::filesystem::path runtime = display->directory() / "runtime";
    for (const auto& directory : {temporary, runtime}) {
        std::filesystem::create_directories(directory);
        std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
    }
    const auto contents = [](const std::filesystem::path& directory) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto temporaryBefore = contents(temporary);
    const auto runtimeBefore = contents(runtime);

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        startProgram({.environment = {"TMPDIR=" + temporary.string()}});
        pressChord();
        findPanel();
        quillary->signal(signal);
        const std::optional<int> status = quillary->wait(patience);
        ASSERT_TRUE(status) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_EQ(contents(temporary), temporaryBefore);
        EXPECT_EQ(contents(runtime), runtimeBefore);
        quillary.reset();
        panel = XCB_NONE;
    }
}

// --- the preferences file changed under the running program -----------------------------

// A user resets the settings by deleting the preferences file; a sync tool, a script or a slip
// of the hand may put something in its place that cannot be read. Either happens while the
// program runs, which hears of it through the file's directory.
class PreferencesFileTest : public QuillaryTest {
protected:
    std::filesystem::path file() const { return QuillaryProgram::preferencesFile(*display); }

    // The preferences as an earlier run of the program left them (the start's migration done),
    // with the shortcut given or none (cleared by the user).
    void storePreferences(const std::optional<platform::PropertyListValue>& shortcut) {
        removePreferences();
        platform::UserDefaults preferences(file().parent_path(), file().stem().string());
        preferences.set("com.corvalo.defaultsVersion", platform::PropertyListValue(0));
        preferences.set("activationShortcut", shortcut);
    }
    // The file and every copy of it kept aside, whatever they are.
    void removePreferences() {
        std::filesystem::create_directories(file().parent_path());
        for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
            if (entry.path().filename().string().starts_with(file().filename().string())) {
                std::filesystem::remove_all(entry.path());
            }
        }
    }
    // Starts the program, waits for the panel it shows at start and hides it.
    void startAndHidePanel(const QuillaryProgram::Options& options) {
        startProgram(options);
        findPanel();
        input->type(XKB_KEY_Escape);
        ASSERT_TRUE(eventually([&] { return !panelShown(); }));
    }
    // Presses the chord until the panel shows: the program hears of the file on a thread of its
    // own, at a moment the test cannot see.
    bool chordEventuallyShowsPanel() {
        return eventually([&] {
            if (panelShown()) return true;
            pressChord();
            return false;
        });
    }
    // Whether the program said, on its standard output, that it cannot read the file.
    bool saidFileCannotBeRead() {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        const std::string told = file().string() + " cannot be read";
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const std::optional<std::string> line = quillary->readLine(left);
            if (!line) return false;
            if (line->find(told) != std::string::npos) return true;
        }
        return false;
    }
    void endProgram() {
        quillary.reset();
        panel = XCB_NONE;
    }
};

// A deleted file is a reset to the defaults, of the shortcut too: where the user had cleared
// it, or chosen another, the chord shows the panel once the program has seen the file go.
TEST_F(PreferencesFileTest, ADeletedFileGivesTheDefaultChordBack) {
    X11TestClient client{*display};
    client.openWindow("Alpha");
    // Super and Shift, with no key: the stored form of a modifier-only shortcut.
    const platform::Data superShift = platform::serializePropertyList(
        platform::PropertyListDictionary{{"keyCode", 0xFFFF}, {"modifierFlags", 0x120000}},
        platform::PropertyListFormat::binary);
    const struct {
        const char* what;
        std::optional<platform::PropertyListValue> shortcut;
    } cases[] = {
        {"the shortcut cleared", std::nullopt},
        {"Super+Shift", platform::PropertyListValue(superShift)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storePreferences(c.shortcut);
        startAndHidePanel({});
        if (c.shortcut) {
            input->chord({XKB_KEY_Super_L, XKB_KEY_Shift_L});
            ASSERT_TRUE(panelShownAndSettled()) << "the stored shortcut did not show the panel";
            input->type(XKB_KEY_Escape);
            ASSERT_TRUE(eventually([&] { return !panelShown(); }));
        }
        std::filesystem::remove(file());
        EXPECT_TRUE(chordEventuallyShowsPanel()) << "the chord did not show the panel";
        // As at a first start, the file is written again.
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(file()); }))
            << "the file was not written anew";
        endProgram();
    }
}

// Something that cannot be read in the file's place, put there as a sync tool does, leaves the
// settings the program holds as they were: once the program has said so, the chord shows the
// panel. A file of mode 000 is read by the superuser: the program runs where the permissions
// bind it.
TEST_F(PreferencesFileTest, SomethingUnreadableInTheFilesPlaceKeepsTheChord) {
    X11TestClient client{*display};
    client.openWindow("Alpha");
    const auto boundByPermissions = platform::testing::commandBoundByPermissions();
    for (const auto& replacement : platform::testing::unreadableReplacements()) {
        SCOPED_TRACE(replacement.what);
        if (replacement.needsPermissions && !boundByPermissions) {
            std::printf("skipped %s: permissions do not bind the superuser, and this machine "
                        "cannot run unshare --user\n",
                        replacement.what.c_str());
            continue;
        }
        removePreferences();
        startAndHidePanel({.launcher = boundByPermissions.value_or(std::vector<std::string>{}),
                           .readsOutput = true});
        replacement.place(file(), file().parent_path() / "replacement");
        ASSERT_TRUE(saidFileCannotBeRead()) << "the program did not say it cannot read the file";
        pressChord();
        EXPECT_TRUE(panelShownAndSettled()) << "the chord did not show the panel";
        endProgram();
        std::filesystem::remove_all(file().parent_path() / "replacement");
    }
}

// --- the panel at each showing: current, within its monitor, following the pointer ---------

// The permission page's seal: red while no window manager answers.
constexpr std::uint32_t missingRed = 0xFF3B30;

class PanelTest : public QuillaryTest {
protected:
    // Runs a program installed on this machine to its end (wmctrl, xdotool), as a user would
    // from a terminal.
    void runInstalled(const std::vector<std::string>& arguments) {
        const auto program = startInstalled(arguments);
        const std::optional<int> status = program->wait(patience);
        ASSERT_TRUE(status) << arguments.front() << " did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << arguments.front();
    }
    static bool shows(const platform::ArgbImage& pixels, std::uint32_t colour) {
        return std::any_of(pixels.pixels.begin(), pixels.pixels.end(), [&](std::uint32_t pixel) {
            return quillary::e2e::isNear(pixel, colour, 8);
        });
    }
    void showByChord() {
        pressChord();
        ASSERT_TRUE(panelShownAndSettled()) << "the chord did not show the panel";
    }
    void hideByEscape() {
        input->type(XKB_KEY_Escape);
        ASSERT_TRUE(eventually([&] { return !panelShown(); })) << "Escape did not hide the panel";
    }
    std::string describe(const X11Rect& rect) {
        return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
               std::to_string(rect.width) + "x" + std::to_string(rect.height);
    }
    // The windows that the client messages of that type sent to the root window from now on
    // are about, as the window manager receives them: what a program asks of it.
    struct Requests {
        std::vector<xcb_window_t> windows;
        platform::X11Subscription subscription;
    };
    std::unique_ptr<Requests> recordRequests(xcb_atom_t type) {
        auto requests = std::make_unique<Requests>();
        connection->selectEvents(connection->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        requests->subscription =
            connection->subscribe([type, &windows = requests->windows](
                                      const xcb_generic_event_t& event) {
                if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return;
                const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
                if (message.type == type) windows.push_back(message.window);
            });
        // Heard from the next request on: the server has taken the selection.
        EXPECT_TRUE(connection->roundTrip());
        return requests;
    }
    // The centres of the buttons of that colour drawn at full opacity on the screen, from the
    // top.
    std::vector<Point> buttons(std::uint32_t colour) {
        const X11Rect frame = panelFrame();
        std::vector<Point> found;
        for (const auto& mark : quillary::e2e::panelButtonMarks(panelPixels(), colour)) {
            found.push_back({frame.x + mark.x, frame.y + mark.y});
        }
        return found;
    }
    // How far the title of the row through that button stands out of the panel's background:
    // the largest difference of a colour channel, right of the row's buttons. A title drawn
    // at half opacity, as a minimised window's is, stands out about half as far.
    int titleContrast(Point green) {
        const X11Rect frame = panelFrame();
        const platform::ArgbImage pixels = panelPixels();
        const int x0 = green.x - frame.x + 12;
        const int y = green.y - frame.y;
        const std::uint32_t background = pixels.pixels[static_cast<std::size_t>(y) * pixels.width +
                                                       pixels.width - 2];
        int contrast = 0;
        for (int row = std::max(0, y - 6); row <= y + 6 && row < static_cast<int>(pixels.height);
             ++row) {
            for (int x = x0; x < static_cast<int>(pixels.width); ++x) {
                const std::uint32_t pixel =
                    pixels.pixels[static_cast<std::size_t>(row) * pixels.width + x];
                for (int shift : {0, 8, 16}) {
                    const int channel = static_cast<int>((pixel >> shift) & 0xFF);
                    const int behind = static_cast<int>((background >> shift) & 0xFF);
                    contrast = std::max(contrast, std::abs(channel - behind));
                }
            }
        }
        return contrast;
    }
};

// The file manager's windows open before the program, an application started after its last
// showing, and a title of 400 characters, with real programs: the chord shows what there is.
TEST_F(PanelTest, EachChordShowsTheWindowsAndApplicationsThereAreNow) {
    quillary::e2e::FileManager files{*display};
    files.openFolder("One");
    files.openFolder("Two");
    const xcb_window_t one = managedWindowTitled("One");
    ASSERT_NE(managedWindowTitled("Two"), XCB_NONE);
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return showsRows(2); })) << rows().size() << " rows";
    hideByEscape();

    // A window that was open before the program looked is closed (by wmctrl, as a pager
    // would); the next chord shows it gone.
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", one);
    runInstalled({"/usr/bin/wmctrl", "-i", "-c", id});
    ASSERT_TRUE(eventually([&] { return !isManaged(one); }));
    showByChord();
    EXPECT_TRUE(eventually([&] { return showsRows(1); })) << rows().size() << " rows";
    hideByEscape();

    // xterm starts meanwhile, with a title of 400 characters: the next chord's menu has it,
    // and chosen, its row fits the work area, its title shortened.
    const std::string longTitle = "Build log " + std::string(390, '=');
    const auto term = startInstalled({"/usr/bin/xterm", "-T", longTitle});
    ASSERT_NE(managedWindowTitled(longTitle), XCB_NONE);
    input->movePointer(640, 400);
    showByChord();
    chooseLastApplication();
    ASSERT_TRUE(eventually([&] { return openMenu() == XCB_NONE; }));
    ASSERT_TRUE(eventually([&] { return showsRows(1) && panelFrame().width > 640; }))
        << "xterm's row is not listed: " << describe(panelFrame());
    EXPECT_TRUE(contains(workArea(), panelFrame())) << describe(panelFrame());
    quillary::e2e::keepScreenshot(panelPixels(), "panel-long-title");
}

// 200 windows of one client: the panel stays within the work area and scrolls them by the
// wheel and by the keys; when they go, with their client, the chord shows none of them.
TEST_F(PanelTest, TwoHundredWindowsScrollWithinTheWorkAreaAndGoWithTheirClient) {
    auto client = std::make_unique<X11TestClient>(*display);
    std::vector<xcb_window_t> opened;
    for (int i = 1; i <= 200; ++i)
        opened.push_back(client->openWindow("Window " + std::to_string(i)));
    const auto term = startInstalled({"/usr/bin/xterm", "-T", "Terminal"});
    // One read of the client list a look: the server that manages the windows also answers
    // the test, and a look of a round trip per window slows the window manager down.
    std::vector<xcb_window_t> sorted = opened;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_TRUE(eventually([&] {
        std::vector<xcb_window_t> clients = windows->clientList();
        std::sort(clients.begin(), clients.end());
        return std::includes(clients.begin(), clients.end(), sorted.begin(), sorted.end());
    }));
    ASSERT_NE(managedWindowTitled("Terminal"), XCB_NONE);
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return rows().size() > 10; })) << rows().size() << " rows";
    const X11Rect frame = panelFrame();
    EXPECT_TRUE(contains(workArea(), frame)) << describe(frame);
    quillary::e2e::keepScreenshot(panelPixels(), "panel-200-rows");

    // The wheel over the rows scrolls them, and so do the keys typed while the panel shows
    // (the focused application gets them too).
    const Point over{centre(frame).x, frame.y + static_cast<int>(frame.height) - 40};
    input->movePointer(over.x, over.y);
    ASSERT_TRUE(programHasHandledInput(panel));
    // The rows at the top, away from the row under the pointer, whose hover symbols may be
    // drawn any time.
    const auto upperThird = [&] {
        return quillary::e2e::grabScreen(connection->xcb(),
                                         {frame.x, frame.y, frame.width, frame.height / 3})
            .pixels;
    };
    const std::vector<std::uint32_t> top = upperThird();
    const auto scrolled = [&] { return upperThird() != top; };
    input->scroll(over.x, over.y, 5);
    EXPECT_TRUE(eventually(scrolled)) << "the wheel did not scroll";
    input->type(XKB_KEY_Home);
    EXPECT_TRUE(eventually([&] { return !scrolled(); })) << "Home did not go back to the top";
    // Home typed right behind the wheel, before the panel has handled all of it, is followed
    // in that order: once the panel has handled the wheel, the rows are at the top. (The key
    // is heard on another connection than the wheel.)
    input->scroll(over.x, over.y, 5);
    input->type(XKB_KEY_Home);
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_TRUE(eventually([&] { return !scrolled(); }))
        << "the wheel turned before Home scrolled after it";
    input->type(XKB_KEY_Next);
    EXPECT_TRUE(eventually(scrolled)) << "Page Down did not scroll";
    hideByEscape();

    // The client closes its windows and ends.
    client.reset();
    ASSERT_TRUE(
        eventually([&] { return !isManaged(opened.front()) && !isManaged(opened.back()); }));
    showByChord();
    EXPECT_TRUE(eventually([&] { return rows().size() <= 1; })) << rows().size() << " rows";
}

// A pointer moved by a program (XWarpPointer, as xdotool does) makes no motion event, and the
// panel follows it all the same: it fades, and goes far enough away.
TEST_F(PanelTest, APointerMovedByAProgramFadesAndClosesThePanel) {
    X11TestClient client{*display};
    client.openWindow("Alpha");
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    const X11Rect frame = panelFrame();
    const int right = frame.x + static_cast<int>(frame.width);
    runInstalled({"/usr/bin/xdotool", "mousemove", std::to_string(right + 125),
                  std::to_string(centre(frame).y)});
    EXPECT_TRUE(eventually([&] { return std::abs(panelOpacity() - 0.5) < 0.01; }))
        << panelOpacity();
    runInstalled({"/usr/bin/xdotool", "mousemove", std::to_string(right + 260),
                  std::to_string(centre(frame).y)});
    EXPECT_TRUE(eventually([&] { return !panelShown(); })) << panelOpacity();
}

// The screen shrinks while the panel shows by the pointer near its far corner (a resolution
// changed, a monitor's mode set by xrandr): the panel goes inside the work area of the monitor
// the pointer is on now, as when it opens, rather than stay where the larger screen had it.
TEST_F(PanelTest, ThePanelShownWhileTheScreenShrinksGoesInsideTheNewScreen) {
    X11TestClient client{*display};
    client.openWindow("Alpha");
    input->movePointer(1180, 700);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return showsRows(1); })) << rows().size() << " rows";
    const X11Rect frame = panelFrame();
    ASSERT_GT(frame.x + static_cast<int>(frame.width), 800) << describe(frame);

    const std::string output = quillary::e2e::offerScreenMode(*connection, 800, 600);
    runInstalled({"/usr/bin/xrandr", "--output", output, "--mode", "800x600", "--fb", "800x600"});
    // The server also moves the pointer into the smaller screen, far from where the panel was:
    // the panel goes there with it, rather than fade out as for a pointer moved away.
    const X11Rect screen{0, 0, 800, 600};
    ASSERT_TRUE(eventually([&] {
        return panelShown() && contains(screen, panelFrame()) && contains(workArea(), panelFrame());
    })) << describe(panelFrame()) << " in " << describe(workArea());
    // Drawn where it went.
    EXPECT_TRUE(eventually([&] { return showsRows(1); })) << rows().size() << " rows";
}

// A window's client comes to take WM_DELETE_WINDOW, or drops it, while the panel shows: its
// red button is drawn dimmed or bright as at a new showing, without the pointer coming near.
TEST_F(PanelTest, TheRedButtonFollowsWhetherTheClientTakesCloseRequestsWhileThePanelShows) {
    X11TestClient client{*display};
    const xcb_window_t window = client.openWindow("Alpha");
    ASSERT_TRUE(eventually([&] { return isManaged(window); }));
    input->movePointer(640, 700);
    startProgram();
    findPanel();
    const auto greens = [&] {
        return quillary::e2e::panelButtonMarks(panelPixels(), zoomButtonGreen).size();
    };
    ASSERT_TRUE(eventually([&] { return greens() == 1 && rows().size() == 1; }))
        << rows().size() << " bright red buttons";
    // The pointer leaves the row for just past the panel's edge, where the panel stays shown:
    // the row is drawn anew only for what the program hears of the window.
    const X11Rect frame = panelFrame();
    input->movePointer(frame.x + static_cast<int>(frame.width) + 20, centre(frame).y);

    client.deleteProperty(window, "WM_PROTOCOLS");
    EXPECT_TRUE(eventually([&] { return panelShown() && greens() == 1 && rows().empty(); }))
        << rows().size() << " bright red buttons";
    client.setWords(window, "WM_PROTOCOLS", "ATOM", {"WM_DELETE_WINDOW"});
    EXPECT_TRUE(eventually([&] { return panelShown() && greens() == 1 && rows().size() == 1; }))
        << rows().size() << " bright red buttons";
}

// A click on the row of a window that does not come forward at once: one that takes no focus
// (WM_HINTS input False, as xclock's), or any while the window manager answers nothing (its
// process stopped). The program asks the window manager and goes on: every click of a user
// who clicks again and again is asked for, the panel answers meanwhile, a window closed
// meanwhile leaves it at once, and a click on that window's row asks for nothing.
struct UnansweredRaise {
    const char* name;
    bool takesFocus;
};

void PrintTo(const UnansweredRaise& raise, std::ostream* out) { *out << raise.name; }

class UnansweredRaiseTest : public PanelTest,
                            public ::testing::WithParamInterface<UnansweredRaise> {};

TEST_P(UnansweredRaiseTest, TheProgramAsksAndGoesOn) {
    const bool takesFocus = GetParam().takesFocus;
    X11TestClient client{*display};
    const xcb_window_t closing = client.openWindow("Closing");
    // Above the other, so that raising it leaves the rows in their order.
    const xcb_window_t clicked = client.openWindow("Clicked", {.mapped = false});
    // Its hints (all nine words of them) say it takes no input: the window manager never
    // gives it the focus.
    if (!takesFocus) {
        client.setWords(clicked, "WM_HINTS", "WM_HINTS",
                        {"1", "0", "0", "0", "0", "0", "0", "0", "0"});
    }
    client.map(clicked);
    // Another application is in front.
    X11TestClient otherClient{*display};
    const xcb_window_t other =
        otherClient.openWindow("Elsewhere", {.instanceName = "other", .className = "Other"});
    ASSERT_TRUE(eventually([&] {
        return isManaged(closing) && isManaged(clicked) && windows->activeWindow() == other;
    }));
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return showsRows(2); })) << rows().size() << " rows";
    const std::vector<Point> drawn = rows();
    const Point clickedRow = drawn.at(rowOf(clicked, {clicked, closing}));
    const Point closingRow = drawn.at(rowOf(closing, {clicked, closing}));

    // The requests to activate a window.
    const auto requests = recordRequests(connection->ewmh()->_NET_ACTIVE_WINDOW);
    const std::vector<xcb_window_t>& asked = requests->windows;
    if (takesFocus) display->pauseWindowManager();

    // So many clicks that a program holding each for even half a second would not have
    // handled them within the tests' patience.
    constexpr std::size_t clicks = 130;
    for (std::size_t i = 0; i < clicks; ++i) input->click(clickedRow.x + 70, clickedRow.y);
    client.destroy(closing);
    input->click(closingRow.x + 70, closingRow.y);
    EXPECT_TRUE(eventually([&] { return showsRows(1); })) << rows().size() << " rows";
    EXPECT_TRUE(eventually([&] { return asked.size() >= clicks; })) << asked.size() << " asked";
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_EQ(asked, std::vector<xcb_window_t>(clicks, clicked));
    EXPECT_EQ(windows->activeWindow(), other);

    // What the window manager does when it answers at last is followed: the application
    // coming forward closes the panel.
    if (takesFocus) {
        display->resumeWindowManager();
        EXPECT_TRUE(
            eventually([&] { return windows->activeWindow() == clicked && !panelShown(); }));
    } else {
        EXPECT_TRUE(eventually([&] { return windows->clientListStacking().back() == clicked; }));
        EXPECT_TRUE(panelShown());
    }
}

INSTANTIATE_TEST_SUITE_P(, UnansweredRaiseTest,
                         ::testing::Values(UnansweredRaise{"TakesNoFocus", false},
                                           UnansweredRaise{"WindowManagerStopped", true}),
                         [](const ::testing::TestParamInfo<UnansweredRaise>& info) {
                             return std::string(info.param.name);
                         });

// A press on a row's close, minimise or zoom button while the window manager answers nothing
// (its process stopped, as one busy elsewhere or hung). The program asks the window manager and
// goes on: every press of a user who presses again and again is asked for, the panel answers
// meanwhile, and what the window manager does once it answers shows as it comes: the closed
// window's row goes, the minimised window's title is drawn dimmed, the zoomed window fills the
// screen with the panel still listing it.
enum class RowButton { close, minimise, zoom };

struct UnansweredButton {
    const char* name;
    RowButton button;
    std::uint32_t colour;
    // The client message a press sends the window manager.
    const char* request;
};

void PrintTo(const UnansweredButton& button, std::ostream* out) { *out << button.name; }

class UnansweredButtonTest : public PanelTest,
                             public ::testing::WithParamInterface<UnansweredButton> {};

TEST_P(UnansweredButtonTest, TheProgramAsksAndGoesOn) {
    const UnansweredButton& param = GetParam();
    X11TestClient client{*display};
    const xcb_window_t kept = client.openWindow("Kept");
    const xcb_window_t pressed = client.openWindow("Pressed");
    // Another application is in front, so that closing or minimising the pressed window moves
    // no focus (which would close the panel as that application comes forward).
    X11TestClient otherClient{*display};
    const xcb_window_t other =
        otherClient.openWindow("Elsewhere", {.instanceName = "other", .className = "Other"});
    ASSERT_TRUE(eventually([&] {
        return isManaged(kept) && isManaged(pressed) && windows->activeWindow() == other;
    }));
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return showsRows(2) && buttons(param.colour).size() == 2; }))
        << rows().size() << " rows";
    const std::size_t row = rowOf(pressed, {pressed, kept});
    const Point button = buttons(param.colour).at(row);
    // Whether the pressed window's title is drawn dimmed, against the other's.
    const auto drawnMinimised = [&] {
        const std::vector<Point> greens = buttons(zoomButtonGreen);
        return greens.size() == 2 &&
               titleContrast(greens[row]) * 4 < titleContrast(greens[1 - row]) * 3;
    };
    ASSERT_FALSE(drawnMinimised());

    const auto requests = recordRequests(connection->atom(param.request));
    const std::vector<xcb_window_t>& asked = requests->windows;
    display->pauseWindowManager();
    // Resumed also when the test fails.
    struct Resume {
        PrivateDisplay& display;
        ~Resume() { display.resumeWindowManager(); }
    } resume{*display};

    // So many presses that a program holding each for even half a second would not have
    // handled them within the tests' patience.
    constexpr std::size_t presses = 150;
    for (std::size_t i = 0; i < presses; ++i) input->click(button.x, button.y);
    EXPECT_TRUE(eventually([&] { return asked.size() >= presses; })) << asked.size() << " asked";
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_EQ(asked, std::vector<xcb_window_t>(presses, pressed));
    // Nothing has changed yet.
    EXPECT_TRUE(showsRows(2)) << rows().size() << " rows";
    EXPECT_FALSE(drawnMinimised());

    display->resumeWindowManager();
    switch (param.button) {
        case RowButton::close:
            EXPECT_TRUE(eventually([&] { return !isManaged(pressed) && showsRows(1); }))
                << rows().size() << " rows";
            break;
        case RowButton::minimise:
            EXPECT_TRUE(
                eventually([&] { return windows->isMinimized(pressed) && drawnMinimised(); }));
            break;
        case RowButton::zoom:
            EXPECT_TRUE(eventually([&] { return windows->isMaximized(pressed); }));
            ASSERT_TRUE(programHasHandledInput(panel));
            EXPECT_TRUE(showsRows(2)) << rows().size() << " rows";
            break;
    }
    EXPECT_EQ(windows->activeWindow(), other);
}

INSTANTIATE_TEST_SUITE_P(
    , UnansweredButtonTest,
    ::testing::Values(
        UnansweredButton{"Close", RowButton::close, closeButtonRed, "_NET_CLOSE_WINDOW"},
        UnansweredButton{"Minimise", RowButton::minimise, minimizeButtonYellow, "WM_CHANGE_STATE"},
        UnansweredButton{"Zoom", RowButton::zoom, zoomButtonGreen, "_NET_WM_STATE"}),
    [](const ::testing::TestParamInfo<UnansweredButton>& info) {
        return std::string(info.param.name);
    });

// The panel takes the width of the screen for xterm's title of 400 characters; the menu then
// chooses the file manager, whose panel is narrower: it is centred on the pointer again, as at
// its opening, not left at the screen's edge.
TEST_F(PanelTest, AfterTheMenuSwitchesApplicationTheNarrowerPanelIsCentredOnThePointer) {
    X11TestClient client{*display};
    ASSERT_NE(client.openWindow("Home"), XCB_NONE);
    const std::string longTitle = "Build log " + std::string(390, '=');
    const auto term = startInstalled({"/usr/bin/xterm", "-T", longTitle});
    ASSERT_NE(managedWindowTitled(longTitle), XCB_NONE);
    input->movePointer(900, 400);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return showsRows(1); })) << rows().size() << " rows";
    const X11Rect viewers = panelFrame();

    // xterm, the menu's last application: as wide as the work area.
    chooseLastApplication();
    ASSERT_TRUE(eventually([&] { return openMenu() == XCB_NONE; }));
    const X11Rect area = workArea();
    // Widened where it stood, past the work area's edge, then moved once, onto the pointer and
    // inside the work area: there the menu's button stays.
    ASSERT_TRUE(eventually([&] {
        return showsRows(1) && panelFrame().width == area.width && contains(area, panelFrame());
    })) << "xterm's row is not listed: "
        << describe(panelFrame());

    // The file manager, the application before it. The pointer is where the click on the
    // menu's button left it.
    const X11Rect wide = panelFrame();
    input->click(centre(wide).x, wide.y + 30);
    ASSERT_TRUE(eventually([&] { return openMenu() != XCB_NONE; }));
    ASSERT_TRUE(programHasHandledInput(panel));
    input->type(XKB_KEY_Up);
    input->type(XKB_KEY_Up);
    input->type(XKB_KEY_Return);
    ASSERT_TRUE(eventually([&] { return openMenu() == XCB_NONE; }));
    const Point pointer{centre(wide).x, wide.y + 30};
    const auto centredOnPointer = [&] {
        const X11Rect frame = panelFrame();
        return frame.width == viewers.width &&
               std::abs(frame.x + frame.width / 2.0 - pointer.x) <= 0.5 &&
               std::abs(frame.y + frame.height / 2.0 - pointer.y) <= 0.5;
    };
    EXPECT_TRUE(eventually(centredOnPointer)) << describe(panelFrame()) << " for the pointer at "
                                              << pointer.x << "," << pointer.y;
    EXPECT_TRUE(contains(area, panelFrame())) << describe(panelFrame());
    // A small move of the pointer leaves it shown and opaque.
    input->movePointer(pointer.x + 5, pointer.y);
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(panelOpacity(), 1.0);
}

// Faded as the pointer leaves it, the panel is opaque again as soon as the pointer is on it,
// however it got there: in one move, moved by a program, or by the panel growing under it.
TEST_F(PanelTest, ThePanelIsOpaqueAgainWheneverThePointerIsOnIt) {
    X11TestClient client{*display};
    const xcb_window_t alpha = client.openWindow("Alpha");
    ASSERT_TRUE(eventually([&] { return isManaged(alpha); }));
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    const X11Rect frame = panelFrame();
    const int right = frame.x + static_cast<int>(frame.width);
    const auto faded = [&](double alpha) {
        return [this, alpha] { return std::abs(panelOpacity() - alpha) < 0.01; };
    };

    // 40 points away, then back onto it in one move.
    ASSERT_TRUE(movePointerUntil(right + 40, centre(frame).y, faded(0.84))) << panelOpacity();
    input->movePointer(centre(frame).x, centre(frame).y);
    EXPECT_TRUE(eventually([&] { return panelOpacity() == 1.0; })) << panelOpacity();

    // Moved away and back by a program, which makes no motion event.
    runInstalled({"/usr/bin/xdotool", "mousemove", std::to_string(right + 125),
                  std::to_string(centre(frame).y)});
    ASSERT_TRUE(eventually(faded(0.5))) << panelOpacity();
    runInstalled({"/usr/bin/xdotool", "mousemove", std::to_string(centre(frame).x),
                  std::to_string(centre(frame).y)});
    EXPECT_TRUE(eventually([&] { return panelOpacity() == 1.0; })) << panelOpacity();

    // 100 points away, the window's title grows and the panel with it, centred on the
    // pointer: the pointer is on it.
    ASSERT_TRUE(movePointerUntil(right + 100, centre(frame).y, faded(0.6))) << panelOpacity();
    const Point pointer = [&] {
        const X11Rect now = panelFrame();
        return Point{now.x + static_cast<int>(now.width) + 100, centre(now).y};
    }();
    retitle(alpha, "Alpha, with a title long enough to reach far past the pointer's place");
    EXPECT_TRUE(eventually([&] {
        const X11Rect now = panelFrame();
        return now.width > frame.width + 200 && now.x < pointer.x &&
               pointer.x < now.x + static_cast<int>(now.width);
    })) << describe(panelFrame());
    EXPECT_TRUE(eventually([&] { return panelOpacity() == 1.0; })) << panelOpacity();
    EXPECT_TRUE(panelShown());
}

// The window manager dies: the chord asks for one, as the program does at start without one,
// and lists the windows again once one runs.
TEST_F(PanelTest, WithoutWindowManagerTheChordAsksForOneUntilOneRuns) {
    X11TestClient client{*display};
    client.openWindow("Alpha");
    client.openWindow("Beta");
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return showsRows(2); })) << rows().size() << " rows";
    hideByEscape();

    display->stopWindowManager();
    showByChord();
    EXPECT_TRUE(eventually([&] { return shows(panelPixels(), missingRed); }))
        << "no permission request";
    quillary::e2e::keepScreenshot(panelPixels(), "panel-no-window-manager");

    display->startWindowManager();
    // The panel lists the windows again, by itself or at the next chord (the window manager
    // may bring another application to the front, which closes it).
    EXPECT_TRUE(eventually([&] {
        if (!panelShown()) pressChord();
        return showsRows(2);
    })) << rows().size()
        << " rows";
}

// --- a row's buttons where the window manager carries out less of EWMH ---------------------

// A window manager other than openbox, as the fixture's manager() names it; skipped where it is
// not installed.
class RowButtonsTest : public PanelTest {
protected:
    virtual PrivateDisplay::WindowManager manager() const = 0;
    PrivateDisplay::Options displayOptions() const override { return {.manager = manager()}; }
    void SetUp() override {
        if (!PrivateDisplay::isInstalled(manager())) {
            GTEST_SKIP() << PrivateDisplay::nameOf(manager()) << " is not installed";
        }
        PanelTest::SetUp();
    }
};

// A window manager that does not close windows for others (no _NET_CLOSE_WINDOW): the red
// button asks the window's client as ICCCM does, and is dimmed for a window whose client
// does not take that request, since only ending the client would close it.
class ClosingWithoutTheManagerTest : public RowButtonsTest {
protected:
    PrivateDisplay::WindowManager manager() const override {
        return PrivateDisplay::WindowManager::dwm;
    }
};

TEST_F(ClosingWithoutTheManagerTest, TheRedButtonAsksTheClientAndIsDimmedForOneThatCannotBeAsked) {
    X11TestClient client{*display};
    const xcb_window_t refuses = client.openWindow("Refuses");
    client.deleteProperty(refuses, "WM_PROTOCOLS");
    const xcb_window_t asks = client.openWindow("Asks");
    ASSERT_TRUE(eventually([&] { return isManaged(asks) && isManaged(refuses); }));
    input->movePointer(640, 400);
    startProgram();
    findPanel();
    // Two rows, one red button at full colour.
    ASSERT_TRUE(eventually([&] { return buttons(zoomButtonGreen).size() == 2 && rows().size() == 1; }))
        << buttons(zoomButtonGreen).size() << " rows, " << rows().size() << " red buttons";
    quillary::e2e::keepScreenshot(panelPixels(), "panel-close-dimmed");
    const Point red = rows().front();
    int buttonsApart = 0;  // from the red button to the green one of a row
    for (const Point& green : buttons(zoomButtonGreen)) {
        if (std::abs(green.y - red.y) <= 2) buttonsApart = green.x - red.x;
    }
    ASSERT_GT(buttonsApart, 0);

    input->click(red.x, red.y);
    // The panel may show what it drew before in its new size for a moment: the one row left
    // is the window that cannot be asked, its red button dimmed, once it is drawn.
    EXPECT_TRUE(eventually([&] {
        return !isManaged(asks) && buttons(zoomButtonGreen).size() == 1 && rows().empty();
    })) << buttons(zoomButtonGreen).size() << " rows, " << rows().size() << " red buttons";

    // Pressed all the same, the dimmed button closes nothing, and the client runs on.
    const Point green = buttons(zoomButtonGreen).front();
    input->click(green.x - buttonsApart, green.y);
    ASSERT_TRUE(programHasHandledInput(panel));
    client.rename(refuses, "Refuses still");
    EXPECT_TRUE(eventually([&] { return windows->title(refuses) == "Refuses still"; }));
    EXPECT_TRUE(isManaged(refuses));
}

// A window manager that marks every window of a desktop not shown iconic (ICCCM's WM_STATE),
// and minimised ones hidden (_NET_WM_STATE_HIDDEN): a window on another desktop is drawn as
// it is, and its yellow button minimises it there.
class DesktopsNotShownTest : public RowButtonsTest {
protected:
    PrivateDisplay::WindowManager manager() const override {
        return PrivateDisplay::WindowManager::bspwm;
    }
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t atom) {
        const auto value = windows->property(window, atom, XCB_ATOM_CARDINAL, 1);
        if (!value || value->values32().empty()) return std::nullopt;
        return value->values32().front();
    }
};

TEST_F(DesktopsNotShownTest, AWindowOnAnotherDesktopIsDrawnAsItIsAndItsYellowButtonMinimisesIt) {
    xcb_ewmh_connection_t* e = connection->ewmh();
    X11TestClient client{*display};
    const xcb_window_t away = client.openWindow("Away");
    ASSERT_TRUE(eventually([&] { return isManaged(away); }));
    xcb_ewmh_request_change_wm_desktop(e, connection->screenNumber(), away, 1,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    connection->flush();
    ASSERT_TRUE(eventually([&] {
        return cardinal(away, e->_NET_WM_DESKTOP) == 1u && !input->isViewable(away);
    }));
    const xcb_window_t home = client.openWindow("Home");
    ASSERT_TRUE(eventually([&] { return isManaged(home) && windows->activeWindow() == home; }));
    ASSERT_EQ(cardinal(connection->root(), e->_NET_CURRENT_DESKTOP), 0u);

    input->movePointer(640, 400);
    startProgram();
    findPanel();
    // The active window first, then the one away; neither drawn minimised.
    ASSERT_TRUE(eventually([&] { return rows().size() == 2 && buttons(zoomButtonGreen).size() == 2; }))
        << rows().size() << " rows";
    quillary::e2e::keepScreenshot(panelPixels(), "panel-desktop-not-shown");
    std::vector<Point> greens = buttons(zoomButtonGreen);
    const int homeContrast = titleContrast(greens[0]);
    EXPECT_GT(titleContrast(greens[1]) * 4, homeContrast * 3)
        << "drawn minimised: " << titleContrast(greens[1]) << " against " << homeContrast;

    // Its yellow button minimises it where it is: the desktop shown stays.
    const std::vector<Point> yellows = buttons(minimizeButtonYellow);
    ASSERT_EQ(yellows.size(), 2u);
    input->click(yellows[1].x, yellows[1].y);
    EXPECT_TRUE(eventually([&] { return windows->hasState(away, e->_NET_WM_STATE_HIDDEN); }));
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_EQ(cardinal(connection->root(), e->_NET_CURRENT_DESKTOP), 0u);
    EXPECT_EQ(windows->activeWindow(), home);
    // And drawn minimised now.
    EXPECT_TRUE(eventually([&] {
        greens = buttons(zoomButtonGreen);
        return greens.size() == 2 && titleContrast(greens[1]) * 4 < titleContrast(greens[0]) * 3;
    }));
}

// Two screens joined by Xinerama, the first 640 by 480 pixels, the second 1280 by 800, both at
// the origin; RandR knows the first only. The panel stays on the pointer's head.
class TwoHeadsTest : public PanelTest {
protected:
    PrivateDisplay::Options displayOptions() const override {
        return {.width = 640, .height = 480, .moreScreens = {{1280, 800}}};
    }
};

TEST_F(TwoHeadsTest, ThePanelStaysOnThePointersHead) {
    X11TestClient client{*display};
    std::vector<xcb_window_t> opened;
    for (int i = 1; i <= 40; ++i) opened.push_back(client.openWindow("Window " + std::to_string(i)));
    ASSERT_TRUE(eventually([&] {
        return std::all_of(opened.begin(), opened.end(), [&](xcb_window_t w) { return isManaged(w); });
    }));
    // The pointer moved as by a program: the server keeps a device's pointer on the first
    // screen, which lies at the same origin as the second.
    const auto warpPointer = [&](int x, int y) {
        runInstalled({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    };
    // On the second head only: centred on the pointer across, as tall as that head allows.
    warpPointer(1000, 500);
    startProgram();
    findPanel();
    ASSERT_TRUE(eventually([&] { return rows().size() > 5; }));
    X11Rect frame = panelFrame();
    EXPECT_NEAR(frame.x + frame.width / 2.0, 1000, 0.5) << describe(frame);
    EXPECT_TRUE(contains({0, 0, 1280, 800}, frame)) << describe(frame);
    EXPECT_GT(frame.height, 480u) << describe(frame);
    hideByEscape();

    // On the first head: within it.
    warpPointer(600, 440);
    showByChord();
    frame = panelFrame();
    EXPECT_TRUE(contains({0, 0, 640, 480}, frame)) << describe(frame);
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), {0, 0, 1280, 800}),
                                  "panel-on-the-first-of-two-heads");
}

}  // namespace
