// The X11 workspace when a window number stands for no window yet, or for another window than
// before: a window manager's list may name a window before it is made (or after it went), and
// a client may give a new window the number of one it destroyed; the window made under that
// number later belongs to an application like any other, and its changes are heard.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/X11TestClient.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11PropertyCache.h"
#include "platform/x11/X11Windows.h"

namespace {

using namespace std::chrono_literals;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;

std::shared_ptr<platform::Workspace> makeWorkspace(
    const std::shared_ptr<platform::X11Connection>& connection) {
    return platform::makeX11Workspace(
        connection,
        std::make_shared<platform::DesktopEntryCatalog>(std::vector<std::filesystem::path>{}),
        {.mainBundle = {.url = "/opt/Own.app"}, .locale = "C", .iconTheme = nullptr});
}

TEST(X11WorkspaceWindowNumbers, AWindowListedBeforeItIsMadeBringsItsApplicationOnceMade) {
    PrivateDisplay display;
    auto connection = platform::X11Connection::open(display.name());
    platform::X11Windows windows{*connection};
    const auto workspace = makeWorkspace(connection);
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

TEST(X11WorkspaceWindowNumbers, NothingIsRememberedOfWindowsListedWhenTheyWereNotThere) {
    PrivateDisplay display;
    auto connection = platform::X11Connection::open(display.name());
    platform::X11Windows windows{*connection};
    const auto workspace = makeWorkspace(connection);
    const std::shared_ptr<platform::X11PropertyCache>& cache = connection->propertyCache();

    // The list names a window destroyed before it could be read and a number no window has
    // yet, beside a window of another client's: once that client is listed, the list has been
    // read. Neither can have its events selected, so no DestroyNotify will ever tell of them.
    X11TestClient client{display};
    X11TestClient other{display};
    const xcb_window_t destroyed = client.openWindow("Brief", {.mapped = false});
    client.destroy(destroyed);
    const xcb_window_t reserved = client.reserveWindow();
    std::vector<xcb_window_t> clients = windows.clientList();
    clients.insert(clients.end(),
                   {destroyed, other.openWindow("Other", {.mapped = false}), reserved});
    xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, connection->root(),
                        connection->ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(clients.size()), clients.data());
    connection->flush();
    ASSERT_TRUE(quillary::e2e::dispatchUntil(
        *connection, [&] { return workspace->runningApplication(other.pid()) != nullptr; }, 10s));
    EXPECT_FALSE(cache->follows(destroyed));
    EXPECT_FALSE(cache->follows(reserved));
    EXPECT_EQ(workspace->runningApplication(client.pid()), nullptr);
}

TEST(X11WorkspaceWindowNumbers, ANewWindowUnderTheNumberOfOneThatLeftHasItsChangesHeard) {
    // The workspace on a connection of its own, with nothing else selecting events there.
    PrivateDisplay display;
    auto connection = platform::X11Connection::open(display.name());
    platform::X11Windows windows{*connection};
    const auto workspace = makeWorkspace(connection);
    const auto pumpUntil = [&](const std::function<bool()>& condition) {
        return quillary::e2e::dispatchUntil(*connection, condition, 10s);
    };
    // Until the window manager has listed (or dropped) the window, and the workspace has
    // taken in what it said.
    const auto settle = [&](xcb_window_t window, bool managed) {
        ASSERT_TRUE(pumpUntil([&] { return windows.isManaged(window) == managed; }));
        connection->roundTrip();
        connection->dispatchPending();
    };

    X11TestClient client{display};
    const X11TestClient::WindowOptions options{.instanceName = "program", .className = "Program"};
    const xcb_window_t window = client.openWindow("First", options);
    settle(window, true);
    const auto application = workspace->runningApplication(client.pid());
    ASSERT_TRUE(application);

    // The window goes; its process, running on, makes another under the same number.
    client.destroy(window);
    settle(window, false);
    client.openWindowAs(window, "Second", options);
    settle(window, true);
    ASSERT_EQ(workspace->runningApplication(client.pid()), application);

    // The new window's icon comes: one blue pixel.
    client.setWords(window, "_NET_WM_ICON", "CARDINAL", {"1", "1", "4278190335"});
    EXPECT_TRUE(pumpUntil([&] {
        auto icon = application->icon();
        return icon && icon->pixels &&
               icon->pixels->pixels == std::vector<std::uint32_t>{0xFF0000FF};
    })) << "the icon of the new window was not heard of";
}

}  // namespace
