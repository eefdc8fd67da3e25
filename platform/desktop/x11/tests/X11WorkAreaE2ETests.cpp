// The area the panel may cover on a display whose window manager publishes no work area
// (_NET_WORKAREA): the docks and bars there keep their edges all the same, as their struts
// say, whether the window manager takes them in or they are windows of the root's own (a
// window manager's own bar, which it lists nowhere). On several monitors, each keeps free what
// the docks along its own edges take, whatever one work area for all says, and a dock that
// comes, goes or changes its strut is told and read anew. And how the area is told anew as the
// screen changes under the pointer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/ScreenModes.h"
#include "e2e/TestInput.h"
#include "e2e/X11TestClient.h"
#include "platform/desktop/x11/X11Pointer.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::CGRect;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;

struct Desktop {
    const char* name;
    bool windowManager;
    PrivateDisplay::WindowManager manager;
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

class WorkAreaTest : public ::testing::TestWithParam<Desktop> {};

TEST_P(WorkAreaTest, WithoutAWorkAreaTheDocksStrutsAreKeptFree) {
    const Desktop desktop = GetParam();
    PrivateDisplay display{{.windowManager = desktop.windowManager, .manager = desktop.manager}};
    auto connection = platform::X11Connection::open(display.name());
    platform::X11Windows windows{*connection};
    const auto pointer = platform::makeX11Pointer(connection);
    quillary::e2e::TestInput input{display.name()};

    // A bar 21 pixels high along the top of the screen.
    X11TestClient bars{display};
    const xcb_window_t bar = bars.openWindow("Bar", {.mapped = false});
    bars.setWords(bar, "_NET_WM_WINDOW_TYPE", "ATOM", {"_NET_WM_WINDOW_TYPE_DOCK"});
    bars.setWords(bar, "_NET_WM_STRUT_PARTIAL", "CARDINAL",
                  {"0", "0", "21", "0", "0", "0", "0", "0", "0", "1279", "0", "0"});
    bars.map(bar);
    ASSERT_TRUE(quillary::e2e::dispatchUntil(
        *connection, [&] { return input.isViewable(bar); }, quillary::e2e::patience));
    ASSERT_FALSE(windows.property(connection->root(), connection->ewmh()->_NET_WORKAREA))
        << "the window manager publishes a work area";

    input.movePointer(100, 100);
    EXPECT_EQ(pointer->place().workArea, (CGRect{{0, 21}, {1280, 779}}));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WorkAreaTest,
    ::testing::Values(Desktop{"BarsOfTheRootsOwn", false, PrivateDisplay::WindowManager::openbox},
                      Desktop{"DocksOfI3", true, PrivateDisplay::WindowManager::i3}),
    [](const auto& info) { return std::string(info.param.name); });

// Two monitors side by side, of other sizes (1280 by 800, then 1024 by 768), and a dock 60
// pixels high along the top of the second alone: each monitor keeps free what the dock takes
// of its own edge, whether the dock is a window of the root's own or one openbox takes in and
// publishes one work area for, below the dock across both monitors. The dock comes (told where
// the window manager lists it, read anyway), changes its strut, goes, comes again and ends:
// each time the pointer's observers are told, and what they read then is the new area.
class DockOnOneMonitorTest : public ::testing::TestWithParam<Desktop> {};

TEST_P(DockOnOneMonitorTest, EachMonitorKeepsItsOwnEdgesAndTheDocksChangesAreTold) {
    const Desktop desktop = GetParam();
    PrivateDisplay display{{.windowManager = desktop.windowManager,
                            .manager = desktop.manager,
                            .width = 2304,
                            .height = 800,
                            .monitors = {{0, 0, 1280, 800}, {1280, 0, 1024, 768}}}};
    auto connection = platform::X11Connection::open(display.name());
    quillary::e2e::TestInput input{display.name()};
    const auto pointer = platform::makeX11Pointer(connection);
    // What the observers read each time they are told, in the order they read it: a reading
    // may come upon a change, and tell it before it answers with what it read before.
    std::vector<std::optional<CGRect>> told;
    const platform::Cancellable observing = pointer->observePlaceChanges([&] {
        const std::size_t at = told.size();
        told.emplace_back();
        told[at] = pointer->place().workArea;
    });
    const auto warp = [&](std::int16_t x, std::int16_t y) {
        xcb_warp_pointer(connection->xcb(), XCB_NONE, connection->root(), 0, 0, 0, 0, x, y);
        connection->flush();
    };
    const CGRect first{{0, 0}, {1280, 800}};
    const CGRect second{{1280, 0}, {1024, 768}};
    warp(1290, 5);
    ASSERT_EQ(pointer->place().workArea, second);

    X11TestClient docks{display};
    const xcb_window_t dock = docks.openWindow("Dock", {.mapped = false});
    docks.setWords(dock, "_NET_WM_WINDOW_TYPE", "ATOM", {"_NET_WM_WINDOW_TYPE_DOCK"});
    const auto setStrut = [&](int height) {
        docks.setWords(dock, "_NET_WM_STRUT_PARTIAL", "CARDINAL",
                       {"0", "0", std::to_string(height), "0", "0", "0", "0", "0", "1280", "2303",
                        "0", "0"});
    };
    setStrut(60);
    // Told, the observers read what the dock left.
    const auto toldThat = [&](const CGRect& area) -> ::testing::AssertionResult {
        if (quillary::e2e::dispatchUntil(
                *connection, [&] { return !told.empty() && told.back() == area; },
                quillary::e2e::patience)) {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure() << "told:";
        for (const std::optional<CGRect>& each : told) {
            if (!each) {
                failure << " none;";
            } else {
                failure << " " << each->minX() << "," << each->minY() << " " << each->size.width
                        << "x" << each->size.height << ";";
            }
        }
        return failure;
    };
    docks.map(dock);
    ASSERT_TRUE(quillary::e2e::dispatchUntil(
        *connection, [&] { return input.isViewable(dock); }, quillary::e2e::patience));
    if (desktop.windowManager) {
        ASSERT_TRUE(toldThat({{1280, 60}, {1024, 708}})) << "the dock's coming was not told";
        ASSERT_TRUE(quillary::e2e::dispatchUntil(
            *connection,
            [&] {
                platform::X11Windows windows{*connection};
                const auto area = windows.property(connection->root(),
                                                   connection->ewmh()->_NET_WORKAREA);
                return area && area->values32().size() >= 4 && area->values32()[1] == 60;
            },
            quillary::e2e::patience))
            << "the window manager publishes no work area below the dock";
    }
    // At the top of the first monitor, which the dock is not on.
    warp(5, 5);
    EXPECT_EQ(pointer->place().workArea, first);
    warp(1290, 5);
    EXPECT_EQ(pointer->place().workArea, (CGRect{{1280, 60}, {1024, 708}}));

    setStrut(100);
    EXPECT_TRUE(toldThat({{1280, 100}, {1024, 668}})) << "the strut's change was not told";
    docks.withdraw(dock);
    EXPECT_TRUE(toldThat(second)) << "the dock's going was not told";
    docks.map(dock);
    EXPECT_TRUE(toldThat({{1280, 100}, {1024, 668}})) << "the dock's coming back was not told";
    docks.destroy(dock);
    EXPECT_TRUE(toldThat(second)) << "the dock's end was not told";
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DockOnOneMonitorTest,
    ::testing::Values(Desktop{"DockOfTheRootsOwn", false, PrivateDisplay::WindowManager::openbox},
                      Desktop{"DockOfOpenbox", true, PrivateDisplay::WindowManager::openbox}),
    [](const auto& info) { return std::string(info.param.name); });

// A window at the top of the tree that was hidden at a reading (a frame of a window on another
// desktop, or one not shown yet) may hold a dock, which is then in the tree but not shown. Shown
// later, it is told, and the dock's strut is read: hidden windows are not asked about at each
// reading, they tell of their showing.
TEST(HiddenFrameTest, AFrameShownAfterAReadingWithADockInsideIsToldAndRead) {
    PrivateDisplay display{{.windowManager = false}};
    auto connection = platform::X11Connection::open(display.name());
    const auto pointer = platform::makeX11Pointer(connection);
    quillary::e2e::TestInput input{display.name()};
    int changes = 0;
    const platform::Cancellable observing = pointer->observePlaceChanges([&] { ++changes; });
    input.movePointer(100, 100);

    // A frame of the test's own, never mapped yet, and a bar 40 pixels high inside it, mapped.
    const auto other = platform::X11Connection::open(display.name());
    xcb_connection_t* xcb = other->xcb();
    const std::uint32_t leftAlone = 1;
    const xcb_window_t frame = xcb_generate_id(xcb);
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, frame, other->root(), 0, 0, 1280, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT, &leftAlone);
    const xcb_window_t bar = xcb_generate_id(xcb);
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, bar, frame, 0, 0, 1280, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::uint32_t strut[] = {0, 0, 40, 0, 0, 0, 0, 0, 0, 1279, 0, 0};
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, bar, other->ewmh()->_NET_WM_STRUT_PARTIAL,
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_map_window(xcb, bar);
    other->roundTrip();
    EXPECT_EQ(pointer->place().workArea, (CGRect{{0, 0}, {1280, 800}}));

    const int before = changes;
    xcb_map_window(xcb, frame);
    other->flush();
    EXPECT_TRUE(quillary::e2e::dispatchUntil(
        *connection, [&] { return changes > before; }, quillary::e2e::patience))
        << "the frame's showing was not told";
    EXPECT_EQ(pointer->place().workArea, (CGRect{{0, 40}, {1280, 760}}));
}

// The observers of the pointer's place hear of a work area published and of the screen
// resized (xrandr, as a user changing the resolution), and the place read then is the new one:
// the screen's new size is also what the connection knows of it, for a server without
// monitors.
TEST(PlaceChangesTest, AWorkAreaPublishedAndTheScreenResizedAreToldAndReadAnew) {
    PrivateDisplay display{{.windowManager = false}};
    auto connection = platform::X11Connection::open(display.name());
    const auto pointer = platform::makeX11Pointer(connection);
    quillary::e2e::TestInput input{display.name()};
    int changes = 0;
    const platform::Cancellable observing = pointer->observePlaceChanges([&] { ++changes; });
    input.movePointer(1000, 700);
    ASSERT_EQ(pointer->place().workArea, (CGRect{{0, 0}, {1280, 800}}));
    const auto toldOnce = [&] {
        const int before = changes;
        return quillary::e2e::dispatchUntil(
            *connection, [&] { return changes > before; }, quillary::e2e::patience);
    };

    const std::uint32_t area[] = {0, 30, 1280, 770};
    xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, connection->root(),
                        connection->ewmh()->_NET_WORKAREA, XCB_ATOM_CARDINAL, 32, 4, area);
    connection->flush();
    ASSERT_TRUE(toldOnce()) << "the work area was not told";
    EXPECT_EQ(pointer->place().workArea, (CGRect{{0, 30}, {1280, 770}}));

    xcb_delete_property(connection->xcb(), connection->root(), connection->ewmh()->_NET_WORKAREA);
    connection->flush();
    ASSERT_TRUE(toldOnce()) << "the work area's removal was not told";
    const int beforeResize = changes;
    const std::string output = quillary::e2e::offerScreenMode(*connection, 800, 600);
    quillary::e2e::ChildProcess::Options options;
    options.environment = display.environment();
    quillary::e2e::ChildProcess xrandr{
        {"/usr/bin/xrandr", "--output", output, "--mode", "800x600", "--fb", "800x600"}, options};
    const std::optional<int> status = xrandr.wait(quillary::e2e::patience);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "xrandr failed";
    ASSERT_TRUE(quillary::e2e::dispatchUntil(
        *connection,
        [&] { return changes > beforeResize && connection->screen()->width_in_pixels == 800; },
        quillary::e2e::patience))
        << "the screen's new size was not told or not taken in";
    EXPECT_EQ(connection->screen()->height_in_pixels, 600);
    // The pointer is kept inside the smaller screen.
    EXPECT_EQ(pointer->place().workArea, (CGRect{{0, 0}, {800, 600}}));
}

}  // namespace
