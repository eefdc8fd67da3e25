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
    struct Case {
        std::string what;
        X11Monitors monitors;
        CGPoint pointer;
        X11Rect expected;
    };
    const std::vector<Case> cases{
        {"RandR monitor",
         {sideBySide, sideBySide, screen, std::nullopt},
         {900, 100},
         {800, 0, 1024, 768}},
        {"RandR's first", {sideBySide, {}, screen, std::nullopt}, {799, 599}, {0, 0, 800, 600}},
        {"RandR's edge is the next one's",
         {sideBySide, {}, screen, std::nullopt},
         {800, 0},
         {800, 0, 1024, 768}},
        {"Xinerama where RandR has none",
         {firstScreen, joined, screen, std::nullopt},
         {900, 700},
         {0, 0, 1024, 768}},
        {"RandR before Xinerama",
         {firstScreen, joined, screen, std::nullopt},
         {100, 100},
         {0, 0, 800, 600}},
        {"Xinerama alone", {{}, sideBySide, screen, std::nullopt}, {1000, 10}, {800, 0, 1024, 768}},
        {"the screen", {{}, {}, screen, std::nullopt}, {1000, 700}, screen},
        {"outside every monitor", {sideBySide, {}, screen, std::nullopt}, {100, 700}, screen},
        {"less the bar", {sideBySide, {}, screen, belowBar}, {900, 100}, {800, 24, 1024, 744}},
        {"a work area elsewhere",
         {sideBySide, {}, screen, X11Rect{900, 0, 100, 100}},
         {100, 100},
         {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.monitors.workAreaAt(c.pointer.x, c.pointer.y), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace platform
