#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/x11/X11Monitors.h"

namespace platform {

void PrintTo(const X11Rect& rect, std::ostream* out) {
    *out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

namespace {

TEST(X11MonitorsTest, TheWorkAreaIsThatOfThePointersMonitorLessTheWindowManagersEdges) {
    const X11Rect screen{0, 0, 1824, 768};
    // Two monitors side by side, as RandR (and so Xinerama) describe them.
    const std::vector<X11Rect> sideBySide{{0, 0, 800, 600}, {800, 0, 1024, 768}};
    // A server joining two screens with Xinerama at one origin, whose RandR knows only the
    // first.
    const std::vector<X11Rect> firstScreen{{0, 0, 800, 600}};
    const std::vector<X11Rect> joined{{0, 0, 800, 600}, {0, 0, 1024, 768}};
    // A bar along the top of the whole screen.
    const X11Rect belowBar{0, 24, 1824, 744};
    const X11Strut topBarOfFirst{.top = 21, .topStartX = 0, .topEndX = 799};
    const X11Strut bottomBar = *X11Strut::fromItems({0, 0, 0, 30}, 1824, 768);
    const X11Strut sides = *X11Strut::fromItems({48, 64, 0, 0}, 1824, 768);
    const X11Strut wholeMonitor{.top = 600, .topStartX = 0, .topEndX = 799};
    struct Case {
        std::string what;
        X11Monitors monitors;
        CGPoint pointer;
        X11Rect expected;
    };
    const std::vector<Case> cases{
        {"RandR monitor",
         {.randr = sideBySide, .xinerama = sideBySide, .screen = screen},
         {900, 100},
         {800, 0, 1024, 768}},
        {"RandR's first", {.randr = sideBySide, .screen = screen}, {799, 599}, {0, 0, 800, 600}},
        {"RandR's edge is the next one's",
         {.randr = sideBySide, .screen = screen},
         {800, 0},
         {800, 0, 1024, 768}},
        {"Xinerama where RandR has none",
         {.randr = firstScreen, .xinerama = joined, .screen = screen},
         {900, 700},
         {0, 0, 1024, 768}},
        {"RandR before Xinerama",
         {.randr = firstScreen, .xinerama = joined, .screen = screen},
         {100, 100},
         {0, 0, 800, 600}},
        {"Xinerama alone", {.xinerama = sideBySide, .screen = screen}, {1000, 10},
         {800, 0, 1024, 768}},
        {"the screen", {.screen = screen}, {1000, 700}, screen},
        {"outside every monitor", {.randr = sideBySide, .screen = screen}, {100, 700}, screen},
        {"less the bar",
         {.randr = sideBySide, .screen = screen, .workArea = belowBar},
         {900, 100},
         {800, 24, 1024, 744}},
        {"a work area elsewhere",
         {.randr = sideBySide, .screen = screen, .workArea = X11Rect{900, 0, 100, 100}},
         {100, 100},
         {0, 0, 800, 600}},
        // The docks' struts: a bar 21 pixels high along the top of the first monitor, and one
        // 30 pixels high along the whole bottom edge of the screen.
        {"below a bar's strut",
         {.randr = sideBySide, .screen = screen, .struts = {topBarOfFirst}},
         {100, 100},
         {0, 21, 800, 579}},
        {"a strut over another monitor's stretch of the edge",
         {.randr = sideBySide, .screen = screen, .struts = {topBarOfFirst}},
         {900, 100},
         {800, 0, 1024, 768}},
        {"a whole edge's strut, of the taller monitor",
         {.randr = sideBySide, .screen = screen, .struts = {topBarOfFirst, bottomBar}},
         {900, 100},
         {800, 0, 1024, 738}},
        {"a whole edge's strut short of the shorter monitor",
         {.randr = sideBySide, .screen = screen, .struts = {topBarOfFirst, bottomBar}},
         {100, 100},
         {0, 21, 800, 579}},
        {"struts at the sides", {.screen = screen, .struts = {sides}}, {1000, 700},
         {48, 0, 1824 - 48 - 64, 768}},
        {"struts that leave nothing",
         {.randr = sideBySide, .screen = screen, .struts = {wholeMonitor}},
         {100, 100},
         {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.monitors.workAreaAt(c.pointer.x, c.pointer.y), c.expected) << c.what;
    }
}

// Docks on the edges of two monitors of different sizes side by side, their tops level (the
// layout of the struts' own example): 1280 by 1024 on the left, 1024 by 768 on the right. Each
// strut is measured from the screen's edge; each monitor keeps free what the struts along its
// own edges take, and nothing of what they take of others.
TEST(X11MonitorsTest, EachMonitorIsLessTheStrutsAlongItsOwnEdges) {
    const X11Rect screen{0, 0, 2304, 1024};
    const std::vector<X11Rect> monitors{{0, 0, 1280, 1024}, {1280, 0, 1024, 768}};
    const X11Rect left = monitors[0];
    const X11Rect right = monitors[1];
    const CGPoint onLeft{10, 10};
    const CGPoint onRight{2300, 10};
    // 60 pixels along part of the right monitor's top.
    const X11Strut topOfRight{.top = 60, .topStartX = 1380, .topEndX = 1779};
    // A range whose last pixel is the left monitor's last.
    const X11Strut topOfLeft{.top = 25, .topStartX = 0, .topEndX = 1279};
    // A range one pixel longer, into the right monitor.
    const X11Strut topPastLeft{.top = 25, .topStartX = 0, .topEndX = 1280};
    // 50 pixels along the bottom of the shorter right monitor: 306 from the screen's bottom.
    const X11Strut bottomOfRight{.bottom = 306, .bottomStartX = 1280, .bottomEndX = 2303};
    // On the inner edges, where the monitors meet: 50 pixels along the left monitor's right
    // edge, reaching from the screen's right over the whole right monitor; 40 along the right
    // monitor's left edge, reaching from the screen's left over the whole left monitor.
    const X11Strut innerOfLeft{.right = 1074, .rightStartY = 0, .rightEndY = 1023};
    const X11Strut innerOfRight{.left = 1320, .leftStartY = 0, .leftEndY = 767};
    // Along the left monitor's left edge and bottom.
    const X11Strut leftOfLeft{.left = 48, .leftStartY = 0, .leftEndY = 1023};
    const X11Strut bottomOfLeft{.bottom = 30, .bottomStartX = 0, .bottomEndX = 1279};
    // Reaching down past the whole right monitor: along its stretch of the edge, and along
    // the whole edge (inside the taller left monitor).
    const X11Strut pastRight{.top = 900, .topStartX = 1280, .topEndX = 2303};
    const X11Strut pastShorter = *X11Strut::fromItems({0, 0, 900, 0}, 2304, 1024);
    // One rectangle for both, as a window manager that knows one screen publishes it.
    const X11Rect belowRightsDock{0, 60, 2304, 964};
    struct Case {
        std::string what;
        std::vector<X11Strut> struts;
        CGPoint pointer;
        X11Rect expected;
        std::optional<X11Rect> workArea = std::nullopt;
    };
    const std::vector<Case> cases{
        {"a dock on part of an edge", {topOfRight}, onRight, {1280, 60, 1024, 708}},
        {"a dock on part of another monitor's edge", {topOfRight}, onLeft, left},
        {"a dock on another monitor, whatever the one work area says",
         {topOfRight},
         onLeft,
         left,
         belowRightsDock},
        {"a range up to the monitor's last pixel", {topOfLeft}, onLeft, {0, 25, 1280, 999}},
        {"a range up to another monitor's last pixel", {topOfLeft}, onRight, right},
        {"a range one pixel into the monitor", {topPastLeft}, onRight, {1280, 25, 1024, 743}},
        {"the bottom of the shorter monitor", {bottomOfRight}, onRight, {1280, 0, 1024, 718}},
        {"the bottom of the shorter monitor, seen from the taller", {bottomOfRight}, onLeft, left},
        {"an inner edge, of the monitor whose edge it is", {innerOfLeft}, onLeft,
         {0, 0, 1230, 1024}},
        {"an inner edge, of the monitor it reaches over", {innerOfLeft}, onRight, right},
        {"an inner edge's strut beside the monitor's own dock",
         {innerOfLeft, topOfRight},
         onRight,
         {1280, 60, 1024, 708}},
        {"the other inner edge", {innerOfRight}, onRight, {1320, 0, 984, 768}},
        {"the other inner edge, of the monitor it reaches over", {innerOfRight}, onLeft, left},
        {"several docks, on the left",
         {topOfRight, leftOfLeft, bottomOfLeft, bottomOfRight},
         onLeft,
         {48, 0, 1232, 994}},
        {"several docks, on the right",
         {topOfRight, leftOfLeft, bottomOfLeft, bottomOfRight},
         onRight,
         {1280, 60, 1024, 658}},
        {"a strut past the whole monitor", {pastRight}, onRight, right},
        {"a strut past the whole monitor beside its own dock",
         {pastRight, bottomOfRight},
         onRight,
         {1280, 0, 1024, 718}},
        {"a strut past the shorter monitor, inside the taller", {pastShorter}, onLeft,
         {0, 900, 1280, 124}},
        {"a strut past the shorter monitor", {pastShorter}, onRight, right},
        {"no strut: the one work area", {}, onLeft, {0, 60, 1280, 964}, belowRightsDock},
    };
    for (const Case& c : cases) {
        const X11Monitors place{
            .randr = monitors, .screen = screen, .workArea = c.workArea, .struts = c.struts};
        EXPECT_EQ(place.workAreaAt(c.pointer.x, c.pointer.y), c.expected) << c.what;
    }
}

// The window manager's own work areas of its monitors come first, where it publishes them:
// they hold what it keeps for itself beside the docks' struts.
TEST(X11MonitorsTest, TheWindowManagersWorkAreasOfItsMonitorsComeFirst) {
    const X11Rect screen{0, 0, 2560, 800};
    const std::vector<X11Rect> monitors{{0, 0, 1280, 800}, {1280, 0, 1280, 800}};
    const X11Strut topOfSecond{.top = 60, .topStartX = 1280, .topEndX = 2559};
    const X11Strut topOfFirst{.top = 30, .topStartX = 0, .topEndX = 1279};
    struct Case {
        std::string what;
        std::vector<X11Rect> published;
        CGPoint pointer;
        X11Rect expected;
    };
    const std::vector<Case> cases{
        {"its area of the monitor", {{0, 0, 1280, 800}, {1280, 60, 1280, 740}}, {2000, 10},
         {1280, 60, 1280, 740}},
        {"over the struts", {{0, 0, 1280, 800}, {1280, 60, 1280, 740}}, {10, 10},
         {0, 0, 1280, 800}},
        {"in any order", {{1280, 60, 1280, 740}, {0, 0, 1280, 800}}, {10, 10}, {0, 0, 1280, 800}},
        {"the one covering most of the monitor",
         {{0, 0, 1300, 800}, {1280, 80, 1280, 720}},
         {2000, 10},
         {1280, 80, 1280, 720}},
        {"one for both, within the monitor", {{0, 40, 2560, 760}}, {10, 10}, {0, 40, 1280, 760}},
        {"none on the monitor: the struts", {{0, 0, 1280, 800}}, {2000, 10},
         {1280, 60, 1280, 740}},
    };
    for (const Case& c : cases) {
        const X11Monitors place{.randr = monitors,
                                .screen = screen,
                                .struts = {topOfFirst, topOfSecond},
                                .monitorWorkAreas = c.published};
        EXPECT_EQ(place.workAreaAt(c.pointer.x, c.pointer.y), c.expected) << c.what;
    }
}

TEST(X11StrutTest, ReadsThePartialStrutOrTheWholeEdges) {
    const std::optional<X11Strut> partial =
        X11Strut::fromItems({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 800, 600);
    ASSERT_TRUE(partial);
    EXPECT_EQ(
        std::vector<std::uint32_t>({partial->left, partial->right, partial->top, partial->bottom,
                                    partial->leftStartY, partial->leftEndY, partial->rightStartY,
                                    partial->rightEndY, partial->topStartX, partial->topEndX,
                                    partial->bottomStartX, partial->bottomEndX}),
        std::vector<std::uint32_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    const std::optional<X11Strut> whole = X11Strut::fromItems({0, 0, 21, 0}, 800, 600);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->top, 21u);
    EXPECT_EQ(whole->topStartX, 0u);
    EXPECT_EQ(whole->topEndX, 799u);
    EXPECT_EQ(whole->leftEndY, 599u);
    EXPECT_FALSE(X11Strut::fromItems({0, 0, 21}, 800, 600));
}

}  // namespace
}  // namespace platform
