// The panel on two monitors side by side, of other sizes: RandR's monitors of one screen, 1280 by
// 800 pixels and, at its right, 1024 by 768, their tops level. Docks keep parts of their edges:
// the panel opened by the chord stays within the work area of the pointer's own monitor, as
// near the pointer as that allows, whichever monitor the docks are on, and follows the docks
// that come, change and go while it shows. openbox publishes one work area for both monitors,
// which is wrong for one of them as soon as a dock keeps an edge of the other; metacity
// publishes its own work area of each monitor (_GTK_WORKAREAS_D<desktop>), which is taken where
// it says something. The pointer is moved as by a program (XWarpPointer, through xdotool).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "e2e/ChildProcess.h"
#include "e2e/Frames.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/X11TestClient.h"

namespace {

using platform::X11Rect;
using quillary::e2e::bottom;
using quillary::e2e::contains;
using quillary::e2e::describe;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;
using quillary::e2e::right;
using quillary::e2e::X11TestClient;

constexpr X11Rect firstMonitor{0, 0, 1280, 800};
constexpr X11Rect secondMonitor{1280, 0, 1024, 768};

// Where a panel of the frame's size goes for the pointer: centred on it, then moved the least
// into the area.
X11Rect placedFor(const X11Rect& frame, int x, int y, const X11Rect& area) {
    const auto within = [](long at, long from, long to) { return std::max(from, std::min(at, to)); };
    const long left = std::lround(x - frame.width / 2.0);
    const long top = std::lround(y - frame.height / 2.0);
    return {static_cast<int>(within(left, area.x, right(area) - static_cast<long>(frame.width))),
            static_cast<int>(within(top, area.y, bottom(area) - static_cast<long>(frame.height))),
            frame.width, frame.height};
}

// Within a pixel: an odd size cannot be centred exactly.
bool near(const X11Rect& a, const X11Rect& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && a.width == b.width &&
           a.height == b.height;
}

struct Desktop {
    const char* name;
    PrivateDisplay::WindowManager manager;
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

class MonitorWorkAreasTest : public quillary::e2e::ProgramTest,
                             public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override {
        auto privateDisplay = std::make_unique<PrivateDisplay>(PrivateDisplay::Options{
            .manager = GetParam().manager,
            .width = 2304,
            .height = 800,
            .monitors = {{0, 0, 1280, 800}, {1280, 0, 1024, 768}}});
        QuillaryProgram::makeTestClientTheFileViewer(*privateDisplay);
        attach(std::move(privateDisplay));
        client = std::make_unique<X11TestClient>(*display);
    }

    void TearDown() override {
        quillary.reset();
        client.reset();
        ProgramTest::TearDown();
    }

    void warpPointer(int x, int y) {
        quillary::e2e::ChildProcess::Options options;
        options.environment = display->environment();
        quillary::e2e::ChildProcess xdotool(
            {"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y)}, options);
        const std::optional<int> status = xdotool.wait(patience);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "xdotool failed";
    }

    // A dock: a window of type DOCK with the partial strut's twelve items, opened where the
    // window manager puts it, or left alone by it (override-redirect) as a bar of its own.
    xcb_window_t openDock(const std::vector<int>& strut, bool overrideRedirect = false) {
        const xcb_window_t dock = client->openWindow(
            "Dock", {.withPid = false, .mapped = false, .overrideRedirect = overrideRedirect});
        client->setWords(dock, "_NET_WM_WINDOW_TYPE", "ATOM", {"_NET_WM_WINDOW_TYPE_DOCK"});
        setStrut(dock, strut);
        client->map(dock);
        EXPECT_TRUE(eventually([&] { return input->isViewable(dock); })) << "the dock never showed";
        return dock;
    }
    void setStrut(xcb_window_t dock, const std::vector<int>& strut) {
        std::vector<std::string> items;
        for (int item : strut) items.push_back(std::to_string(item));
        client->setWords(dock, "_NET_WM_STRUT_PARTIAL", "CARDINAL", items);
    }

    // Opens a window of the file viewer's, waits until the window manager has made it the
    // active one (a later change of the front application would close the panel), then starts
    // the program with the pointer there, and waits for the panel it shows as it starts.
    void startWithPanelAt(int x, int y) {
        const xcb_window_t window = client->openWindow("A window of the viewer's");
        ASSERT_TRUE(eventually([&] { return windows->activeWindow() == window; }));
        warpPointer(x, y);
        quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
        panel = shownPanel();
        ASSERT_NE(panel, XCB_NONE);
        ASSERT_TRUE(programHasHandledInput(panel));
    }

    // Waits until the shown panel is where it goes for the pointer in the area; false, saying
    // where it is, when it does not get there.
    ::testing::AssertionResult placedWithin(int x, int y, const X11Rect& area) {
        X11Rect frame{};
        X11Rect expected{};
        const bool placed = eventually([&] {
            frame = windows->frame(panel);
            expected = placedFor(frame, x, y, area);
            return input->isViewable(panel) && near(frame, expected);
        });
        if (placed && contains(area, frame)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the panel is at " << describe(frame) << ", not at " << describe(expected)
               << " for the pointer at " << x << "," << y << " in " << describe(area);
    }

    std::unique_ptr<X11TestClient> client;
    xcb_window_t panel = XCB_NONE;
};

// A bar left alone by the window manager along the top of the first monitor (30 pixels), a
// dock along the top of the second (60), and a dock along the first monitor's right edge, where
// it meets the second (50, reaching from the screen's right edge over the whole second
// monitor). Each monitor loses what the docks on its own edges take: the second keeps its left
// edge. openbox leaves windows the first monitor below its bar; metacity's own work area of it
// does not know the bar it leaves alone, and is taken. metacity's area of the second monitor is
// empty, as the strut of its inner edge reaches over all of it: the docks' struts stand there.
TEST_P(MonitorWorkAreasTest, ThePanelOpensWithinTheWorkAreaOfThePointersOwnMonitor) {
    const bool ownAreas = GetParam().manager == PrivateDisplay::WindowManager::metacity;
    openDock({0, 0, 30, 0, 0, 0, 0, 0, 0, 1279, 0, 0}, true);
    openDock({0, 0, 60, 0, 0, 0, 0, 0, 1280, 2303, 0, 0});
    openDock({0, 1074, 0, 0, 0, 0, 0, 799, 0, 0, 0, 0});
    // Once the window manager has taken the docks in: its one work area ends at the inner dock.
    ASSERT_TRUE(eventually([&] {
        const auto area = windows->property(connection->root(), connection->ewmh()->_NET_WORKAREA);
        return area && area->values32().size() >= 4 && area->values32()[2] == 1230;
    })) << "the window manager did not take the docks in";
    const X11Rect first = ownAreas ? X11Rect{0, 0, 1230, 800} : X11Rect{0, 30, 1230, 770};
    const X11Rect second{1280, 60, 1024, 708};
    startWithPanelAt(640, 400);
    ASSERT_TRUE(placedWithin(640, 400, first));

    struct Case {
        const char* where;
        int x;
        int y;
        X11Rect area;
    };
    const std::vector<Case> cases{
        {"first monitor, top left, on the bar", 2, 2, first},
        {"first monitor, top", 640, 2, first},
        {"first monitor, top right", 1227, 2, first},
        {"first monitor, left", 2, 400, first},
        {"first monitor, on the dock of its right edge", 1250, 400, first},
        {"first monitor, bottom left", 2, 797, first},
        {"first monitor, bottom", 640, 797, first},
        {"first monitor, bottom right, on the dock", 1277, 797, first},
        {"second monitor, top left, on the dock", 1282, 2, second},
        {"second monitor, top", 1792, 2, second},
        {"second monitor, top right", 2301, 2, second},
        {"second monitor, just below the dock", 1792, 62, second},
        {"second monitor, left", 1282, 400, second},
        {"second monitor, right", 2301, 400, second},
        {"second monitor, bottom left", 1282, 765, second},
        {"second monitor, bottom", 1792, 765, second},
        {"second monitor, bottom right", 2301, 765, second},
        {"second monitor, middle", 1792, 384, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        input->type(XKB_KEY_Escape);
        ASSERT_TRUE(eventually([&] { return !input->isViewable(panel); }))
            << "Escape did not hide the panel";
        warpPointer(c.x, c.y);
        input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L});
        EXPECT_TRUE(placedWithin(c.x, c.y, c.area));
    }
}

// The panel shows at the top of the first monitor. A dock comes along the top of the second
// monitor and changes its strut, and another along the top of the first comes, changes and
// goes: the panel goes below the first monitor's dock each time, and the second's do not push
// it down.
TEST_P(MonitorWorkAreasTest, ThePanelFollowsTheDocksOfItsMonitorWhileItShows) {
    constexpr int x = 10;
    constexpr int y = 10;
    startWithPanelAt(x, y);
    ASSERT_TRUE(placedWithin(x, y, firstMonitor));
    const auto belowFirstsDock = [](int height) {
        return X11Rect{0, height, 1280, 800 - static_cast<std::uint32_t>(height)};
    };

    const xcb_window_t secondsDock = openDock({0, 0, 60, 0, 0, 0, 0, 0, 1280, 2303, 0, 0});
    const xcb_window_t firstsDock = openDock({0, 0, 30, 0, 0, 0, 0, 0, 0, 1279, 0, 0});
    EXPECT_TRUE(placedWithin(x, y, belowFirstsDock(30))) << "the first monitor's dock came";
    setStrut(secondsDock, {0, 0, 100, 0, 0, 0, 0, 0, 1280, 2303, 0, 0});
    setStrut(firstsDock, {0, 0, 40, 0, 0, 0, 0, 0, 0, 1279, 0, 0});
    EXPECT_TRUE(placedWithin(x, y, belowFirstsDock(40))) << "the first monitor's dock grew";
    client->withdraw(firstsDock);
    EXPECT_TRUE(placedWithin(x, y, firstMonitor)) << "the first monitor's dock went";
    client->map(firstsDock);
    EXPECT_TRUE(placedWithin(x, y, belowFirstsDock(40))) << "the first monitor's dock came back";
    client->destroy(secondsDock);
    client->destroy(firstsDock);
    EXPECT_TRUE(placedWithin(x, y, firstMonitor)) << "the docks ended";
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, MonitorWorkAreasTest,
    ::testing::Values(Desktop{"openbox", PrivateDisplay::WindowManager::openbox},
                      Desktop{"metacity", PrivateDisplay::WindowManager::metacity}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
