// The area the panel may cover on a display whose window manager publishes no work area
// (_NET_WORKAREA): the docks and bars there keep their edges all the same, as their struts
// say, whether the window manager takes them in or they are windows of the root's own (a
// window manager's own bar, which it lists nowhere).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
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

}  // namespace
