// The X11 workspace when a window number stands for no window yet: a window manager's list may
// name a window before it is made (or after it went), and the window made under that number
// later belongs to an application like any other.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/X11TestClient.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace {

using namespace std::chrono_literals;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;

TEST(X11WorkspaceWindowNumbers, AWindowListedBeforeItIsMadeBringsItsApplicationOnceMade) {
    PrivateDisplay display;
    auto connection = platform::X11Connection::open(display.name());
    platform::X11Windows windows{*connection};
    const auto workspace = platform::makeX11Workspace(
        connection,
        std::make_shared<platform::DesktopEntryCatalog>(std::vector<std::filesystem::path>{}),
        {.mainBundle = {.url = "/opt/Own.app"}, .locale = "C", .iconTheme = nullptr});
    const auto listed = [&](pid_t pid) {
        return quillary::e2e::dispatchUntil(
            *connection, [&] { return workspace->runningApplication(pid) != nullptr; }, 10s);
    };

    // The list names a number of one client's that no window has, and a window of another
    // client's (never mapped): once that client is listed, the list has been read.
    X11TestClient early{display};
    X11TestClient other{display};
    const xcb_window_t reserved = early.reserveWindow();
    std::vector<xcb_window_t> clients = windows.clientList();
    clients.push_back(other.openWindow("Other", {.mapped = false}));
    clients.push_back(reserved);
    xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, connection->root(),
                        connection->ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(clients.size()), clients.data());
    connection->flush();
    ASSERT_TRUE(listed(other.pid()));
    EXPECT_EQ(workspace->runningApplication(early.pid()), nullptr);

    // The window comes, naming its process from the start; the window manager lists it.
    early.openWindowAs(reserved, "Early", {});
    EXPECT_TRUE(listed(early.pid())) << "the application of the window made late is not listed";
}

}  // namespace
