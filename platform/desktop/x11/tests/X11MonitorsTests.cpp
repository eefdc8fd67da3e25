#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/x11/X11Monitors.h"

namespace platform {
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
         {sideBySide, sideBySide, screen, std::nullopt, {}},
         {900, 100},
         {800, 0, 1024, 768}},
        {"RandR's first", {sideBySide, {}, screen, std::nullopt, {}}, {799, 599}, {0, 0, 800, 600}},
        {"RandR's edge is the next one's",
         {sideBySide, {}, screen, std::nullopt, {}},
         {800, 0},
         {800, 0, 1024, 768}},
        {"Xinerama where RandR has none",
         {firstScreen, joined, screen, std::nullopt, {}},
         {900, 700},
         {0, 0, 1024, 768}},
        {"RandR before Xinerama",
         {firstScreen, joined, screen, std::nullopt, {}},
         {100, 100},
         {0, 0, 800, 600}},
        {"Xinerama alone",
         {{}, sideBySide, screen, std::nullopt, {}},
         {1000, 10},
         {800, 0, 1024, 768}},
        {"the screen", {{}, {}, screen, std::nullopt, {}}, {1000, 700}, screen},
        {"outside every monitor", {sideBySide, {}, screen, std::nullopt, {}}, {100, 700}, screen},
        {"less the bar", {sideBySide, {}, screen, belowBar, {}}, {900, 100}, {800, 24, 1024, 744}},
        {"a work area elsewhere",
         {sideBySide, {}, screen, X11Rect{900, 0, 100, 100}, {}},
         {100, 100},
         {0, 0, 800, 600}},
        // Without a work area, the docks' struts: a bar 21 pixels high along the top of the
        // first monitor, and one 30 pixels high along the whole bottom edge of the screen.
        {"below a bar's strut",
         {sideBySide, {}, screen, std::nullopt, {topBarOfFirst}},
         {100, 100},
         {0, 21, 800, 579}},
        {"a strut over another monitor's stretch of the edge",
         {sideBySide, {}, screen, std::nullopt, {topBarOfFirst}},
         {900, 100},
         {800, 0, 1024, 768}},
        {"a whole edge's strut, of the taller monitor",
         {sideBySide, {}, screen, std::nullopt, {topBarOfFirst, bottomBar}},
         {900, 100},
         {800, 0, 1024, 738}},
        {"a whole edge's strut short of the shorter monitor",
         {sideBySide, {}, screen, std::nullopt, {topBarOfFirst, bottomBar}},
         {100, 100},
         {0, 21, 800, 579}},
        {"struts at the sides",
         {{}, {}, screen, std::nullopt, {sides}},
         {1000, 700},
         {48, 0, 1824 - 48 - 64, 768}},
        {"the work area over the struts",
         {sideBySide, {}, screen, belowBar, {topBarOfFirst, bottomBar}},
         {900, 100},
         {800, 24, 1024, 744}},
        {"struts that leave nothing",
         {sideBySide, {}, screen, std::nullopt, {wholeMonitor}},
         {100, 100},
         {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.monitors.workAreaAt(c.pointer.x, c.pointer.y), c.expected) << c.what;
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
