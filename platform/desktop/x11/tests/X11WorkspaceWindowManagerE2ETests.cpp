// The window manager's own parts on a real display: fvwm's modules (its panel, pager and icon
// manager) show ordinary windows, started by fvwm and talking with it through pipes; they are
// no applications, before fvwm restarts or after, while a program started from fvwm is one.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/TestInput.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/testing/TestSupport.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::RunningApplication;
using quillary::e2e::PrivateDisplay;
using Application = std::shared_ptr<RunningApplication>;

TEST(X11WorkspaceWindowManager, TheWindowManagersModulesAreNoApplications) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/fvwm"));
    PrivateDisplay display{{.windowManager = false}};
    const std::filesystem::path config = display.directory() / "config" / "fvwm-config";
    platform::testing::writeFile(config,
                                 "Key F12 A N Restart\n"
                                 "*FvwmButtons: (Title Terminal, Action(Mouse 1) Exec exec xterm)\n"
                                 "AddToFunc StartFunction\n"
                                 "+ I Module FvwmButtons\n"
                                 "+ I Module FvwmPager\n"
                                 "+ I Module FvwmIconMan\n"
                                 "AddToFunc InitFunction\n"
                                 "+ I Exec exec xterm -T FromTheMenu\n");
    // Its standard output a pipe, which what it starts inherits: a pipe to no part of it.
    quillary::e2e::ChildProcess fvwm{{"/usr/bin/fvwm", "-f", config.string()},
                                     {.environment = display.environment(), .outputDescriptor = 1}};
    auto connection = platform::X11Connection::open(display.name());
    platform::X11Windows windows{*connection};
    const auto workspace = platform::makeX11Workspace(
        connection,
        std::make_shared<platform::DesktopEntryCatalog>(std::vector<std::filesystem::path>{}),
        {.mainBundle = {.url = "/opt/Own.app"}, .locale = "C", .iconTheme = nullptr});

    // The processes whose windows fvwm manages, besides the program started from its menu.
    Application program;
    std::set<pid_t> modules;
    const auto settled = [&](const std::set<pid_t>& before) {
        program = nullptr;
        modules.clear();
        try {
            for (xcb_window_t window : windows.clientList()) {
                const std::optional<pid_t> pid = windows.pid(window);
                if (!pid) continue;
                if (windows.title(window) == "FromTheMenu") {
                    program = workspace->runningApplication(*pid);
                } else if (!before.contains(*pid)) {
                    modules.insert(*pid);
                }
            }
        } catch (const platform::X11Error&) {
            return false;
        }
        return program && modules.size() >= 3;
    };
    ASSERT_TRUE(quillary::e2e::dispatchUntil(
        *connection, [&] { return settled({}); }, quillary::e2e::patience))
        << modules.size() << " modules, the program " << (program ? "listed" : "not listed");
    const auto expectOnlyTheProgram = [&] {
        for (pid_t module : modules) EXPECT_EQ(workspace->runningApplication(module), nullptr);
        EXPECT_EQ(workspace->runningApplications(),
                  (std::vector<Application>{workspace->currentApplication(), program}));
    };
    expectOnlyTheProgram();

    // fvwm restarts in its own process and starts its modules anew; the program stays.
    const Application first = program;
    const std::set<pid_t> before = modules;
    quillary::e2e::TestInput input{display.name()};
    input.type(XKB_KEY_F12);
    ASSERT_TRUE(quillary::e2e::dispatchUntil(
        *connection, [&] { return settled(before); }, quillary::e2e::patience))
        << modules.size() << " new modules, the program " << (program ? "listed" : "not listed");
    EXPECT_EQ(program, first);
    expectOnlyTheProgram();
    for (pid_t module : before) EXPECT_EQ(workspace->runningApplication(module), nullptr);
}

}  // namespace
