// The panel's popups on a display whose monitors come from Xinerama alone: two screens joined
// into one, each a head at the origin, the first 640 by 480 pixels, the second 1280 by 800; RandR
// (and so the toolkit) knows the first alone. With the pointer where only the second head is,
// the panel shows there, and its menu, the menu's submenus and its tooltips open next to what
// opened them, on that head.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "e2e/ChildProcess.h"
#include "e2e/Frames.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/Screenshot.h"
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

constexpr X11Rect secondHead{0, 0, 1280, 800};
// Where the toolkit's screen ends: the first head's right edge.
constexpr int firstHeadRight = 640;

// How far the point is from the rectangle: 0 inside it.
double distance(const X11Rect& r, int x, int y) {
    const int dx = std::max({r.x - x, 0, x - right(r)});
    const int dy = std::max({r.y - y, 0, y - bottom(r)});
    return std::hypot(dx, dy);
}

class XineramaPopupsTest : public quillary::e2e::ProgramTest {
protected:
    void SetUp() override {
        auto privateDisplay = std::make_unique<PrivateDisplay>(
            PrivateDisplay::Options{.width = 640, .height = 480, .moreScreens = {{1280, 800}}});
        QuillaryProgram::makeTestClientTheFileViewer(*privateDisplay);
        attach(std::move(privateDisplay));
    }

    // Runs xdotool with the arguments to its end. It warps the pointer: the server keeps a
    // device's own motion on the first screen.
    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "/usr/bin/xdotool");
        quillary::e2e::ChildProcess::Options options;
        options.environment = display->environment();
        quillary::e2e::ChildProcess program(arguments, options);
        const std::optional<int> status = program.wait(patience);
        ASSERT_TRUE(status) << "xdotool did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
    void warpPointer(int x, int y) {
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }
    void clickAt(int x, int y) {
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Opens the test client's window, waits until the window manager has made it the active
    // one (a later change of the front application would close the panel), then starts the
    // program with the pointer at (x, y), on the second head alone, and waits for its panel.
    void showPanelAt(X11TestClient& client, const std::string& title, int x, int y) {
        const xcb_window_t window = client.openWindow(title);
        ASSERT_TRUE(eventually([&] { return windows->activeWindow() == window; }));
        warpPointer(x, y);
        quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
        panel = shownPanel();
        ASSERT_NE(panel, XCB_NONE);
    }

    // The program's popups other than the panel, once there are `count` of them, bottom first.
    std::vector<xcb_window_t> popups(std::size_t count) {
        std::vector<xcb_window_t> found;
        const bool shown = eventually([&] {
            found = QuillaryProgram::findPopups(*connection, quillary->pid());
            std::erase(found, panel);
            return found.size() == count;
        });
        EXPECT_TRUE(shown) << found.size() << " popups instead of " << count;
        return found;
    }

    xcb_window_t panel = XCB_NONE;
};

TEST_F(XineramaPopupsTest, TheMenuAndItsSubmenuOpenUnderTheButtonOnThePointersHead) {
    X11TestClient client{*display};
    showPanelAt(client, "Short title", 1000, 500);
    const X11Rect frame = windows->frame(panel);
    ASSERT_GT(frame.x, firstHeadRight) << "the panel is not beyond the toolkit's screen: "
                                       << describe(frame);

    // The application menu's button, centred at the top of the panel.
    const int buttonX = frame.x + static_cast<int>(frame.width) / 2;
    clickAt(buttonX, frame.y + 30);
    std::vector<xcb_window_t> open = popups(1);
    ASSERT_EQ(open.size(), 1u);
    const X11Rect menu = windows->frame(open[0]);
    EXPECT_TRUE(contains(secondHead, menu)) << describe(menu);
    // Under the button, which its left part reaches, inside the panel's width.
    EXPECT_GE(menu.y, frame.y + 30) << describe(menu) << " under " << describe(frame);
    EXPECT_LE(menu.y, frame.y + 80) << describe(menu) << " under " << describe(frame);
    EXPECT_GE(menu.x, frame.x) << describe(menu) << " under " << describe(frame);
    EXPECT_LE(menu.x, buttonX) << describe(menu) << " under " << describe(frame);
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), secondHead),
                                  "panel-menu-on-the-second-of-two-heads");

    // The last entry is an application's: resting on it opens its submenu beside the menu.
    warpPointer(menu.x + static_cast<int>(menu.width) / 2, bottom(menu) - 10);
    open = popups(2);
    ASSERT_EQ(open.size(), 2u);
    X11Rect beside{};
    for (xcb_window_t popup : open) {
        const X11Rect place = windows->frame(popup);
        if (place.x != menu.x || place.y != menu.y) beside = place;
    }
    EXPECT_TRUE(contains(secondHead, beside)) << describe(beside);
    const bool onTheRight = std::abs(beside.x - right(menu)) <= 8;
    const bool onTheLeft = std::abs(right(beside) - menu.x) <= 8;
    EXPECT_TRUE(onTheRight || onTheLeft) << describe(beside) << " beside " << describe(menu);
    // Level with the entry.
    EXPECT_NEAR(beside.y, bottom(menu) - 10, 30) << describe(beside) << " beside " << describe(menu);
}

TEST_F(XineramaPopupsTest, AShortenedTitlesTooltipOpensAtThePointerOnItsHead) {
    // A title longer than the second head is wide: its row ends in "…", and it is its tooltip.
    std::string title = "Build log:";
    while (title.size() < 400) title += " step " + std::to_string(title.size()) + " passed;";
    X11TestClient client{*display};
    showPanelAt(client, title, 1000, 500);
    const X11Rect frame = windows->frame(panel);
    ASSERT_GT(right(frame), firstHeadRight + 400) << describe(frame);

    // On the title near the panel's right end, in the one row under the menu's button.
    const int x = right(frame) - 60;
    const int y = bottom(frame) - 30;
    warpPointer(x, y);
    const std::vector<xcb_window_t> open = popups(1);
    ASSERT_EQ(open.size(), 1u);
    const X11Rect tip = windows->frame(open[0]);
    EXPECT_TRUE(contains(secondHead, tip)) << describe(tip);
    EXPECT_LT(distance(tip, x, y), 40) << describe(tip) << " for the pointer at " << x << ","
                                       << y;
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), secondHead),
                                  "panel-tooltip-on-the-second-of-two-heads");
}

}  // namespace
