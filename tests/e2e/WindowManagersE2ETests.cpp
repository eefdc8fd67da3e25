// The window managers a private display can run: each comes up, manages windows and gives
// the focus as its settings say, by click or following the pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ProgramTest.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/X11TestClient.h"
#include "platform/x11/X11Error.h"

namespace {

using platform::X11Rect;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;
using WindowManager = PrivateDisplay::WindowManager;

// For a failure's message: the windows from the root down to the innermost one the pointer is
// in, and the window that has the keyboard's focus, as the server has them.
std::string pointerAndFocus(xcb_connection_t* c, xcb_window_t root) {
    std::string said = "pointer in";
    for (xcb_window_t window = root; window != XCB_NONE;) {
        xcb_query_pointer_reply_t* pointer =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
        if (!pointer) break;
        said += " " + std::to_string(window);
        window = pointer->child;
        std::free(pointer);
    }
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    said += ", focus on " + std::to_string(focus ? focus->focus : XCB_NONE);
    std::free(focus);
    return said;
}

bool overlap(const X11Rect& a, const X11Rect& b) {
    return a.x < b.x + static_cast<int>(b.width) && b.x < a.x + static_cast<int>(a.width) &&
           a.y < b.y + static_cast<int>(b.height) && b.y < a.y + static_cast<int>(a.height);
}

class WindowManagersTest
    : public quillary::e2e::ProgramTest,
      public ::testing::WithParamInterface<std::tuple<WindowManager, bool /* follows */>> {};

TEST_P(WindowManagersTest, ManagesWindowsAndGivesTheFocusAsSet) {
    const auto [manager, follows] = GetParam();
    if (!PrivateDisplay::isInstalled(manager)) {
        GTEST_SKIP() << PrivateDisplay::nameOf(manager) << " is not installed";
    }
    attach(std::make_unique<PrivateDisplay>(
        PrivateDisplay::Options{.manager = manager, .focusFollowsMouse = follows}));
    X11TestClient client{*display};
    const xcb_window_t left = client.openWindow("Left");
    const xcb_window_t right = client.openWindow("Right");
    // Apart, where the window manager lets windows go where they ask (a tiling one places
    // them side by side itself).
    client.move(left, 20, 40);
    client.move(right, 600, 300);
    X11Rect leftFrame, rightFrame;
    const auto apart = [&] {
        try {
            leftFrame = windows->frame(left);
            rightFrame = windows->frame(right);
            return !overlap(leftFrame, rightFrame);
        } catch (const platform::X11Error&) {
            return false;  // not managed yet
        }
    };
    ASSERT_TRUE(eventually(apart)) << "the windows were not managed apart";
    // Where the window manager put them once it has handled the moves too.
    windowManagerRoundTrip();
    ASSERT_TRUE(apart());

    // Whichever took the focus as it mapped, each takes it in turn.
    for (const auto& [window, frame] :
         {std::pair{left, leftFrame}, std::pair{right, rightFrame}, std::pair{left, leftFrame}}) {
        const int x = frame.x + static_cast<int>(frame.width) / 2;
        const int y = frame.y + static_cast<int>(frame.height) / 2;
        // Once the window manager has done what the last focus made it do: openbox counts an
        // entering that the server numbers among its own latest requests as caused by them
        // (windows moved under the pointer), and gives no focus for it.
        windowManagerRoundTrip();
        if (follows) {
            // A motion within the window too, for a manager that waits for the pointer to
            // move in it.
            input->movePointer(x, y);
            input->movePointer(x + 1, y);
        } else {
            input->click(x, y);
        }
        EXPECT_TRUE(eventually([&] { return windows->activeWindow() == window; }))
            << (follows ? "pointer" : "click") << " at " << x << "," << y << " for " << window
            << " (left " << left << ", right " << right << "): active "
            << windows->activeWindow() << ", "
            << pointerAndFocus(connection->xcb(), connection->root())
            << (windows->windowManagerCheckWindow() ? "" : ", the window manager gone");
    }
}

// Each window manager with the focus by click and following the pointer; one whose focus model
// is built in with its own alone, which a click gives the focus in too.
std::vector<std::tuple<WindowManager, bool>> managersAndFocus() {
    std::vector<std::tuple<WindowManager, bool>> cases;
    for (WindowManager manager :
         {WindowManager::openbox, WindowManager::i3, WindowManager::iceWM, WindowManager::xfwm4,
          WindowManager::metacity, WindowManager::marco, WindowManager::jwm, WindowManager::dwm,
          WindowManager::bspwm, WindowManager::spectrwm, WindowManager::ctwm, WindowManager::pekwm,
          WindowManager::sawfish, WindowManager::blackbox}) {
        cases.emplace_back(manager, false);
        if (PrivateDisplay::focusIsSettable(manager)) cases.emplace_back(manager, true);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    , WindowManagersTest, ::testing::ValuesIn(managersAndFocus()), [](const auto& info) {
        const WindowManager manager = std::get<0>(info.param);
        return std::string(PrivateDisplay::nameOf(manager)) +
               (!PrivateDisplay::focusIsSettable(manager) ? "_asBuilt"
                : std::get<1>(info.param)                 ? "_followingThePointer"
                                                          : "_byClick");
    });

}  // namespace
