// The area the panel may cover on a display whose window manager publishes no work area
// (_NET_WORKAREA): the docks and bars there keep their edges all the same, as their struts
// say, whether the window manager takes them in or they are windows of the root's own (a
// window manager's own bar, which it lists nowhere). And how the area is told anew as the
// screen changes under the pointer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <memory>
#include <string>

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
