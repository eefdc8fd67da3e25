// The bundle's Quillary started as on a first run, with a fresh home, on a private display:
// the onboarding it shows, the permission it asks for and the relaunch that follows the
// grant. On X11 the process counts as trusted for accessibility while an EWMH window
// manager runs, so the display starts without one and gets openbox as the user's grant.
// The tests see what a user would: windows, their titles and their pixels, and processes.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "e2e/ChildProcess.h"
#include "e2e/DisplayProcesses.h"
#include "e2e/PanelProbes.h"
#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/Screenshot.h"
#include "e2e/TestInput.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace {

using platform::X11Connection;
using platform::X11Rect;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;
using quillary::e2e::TestInput;
using namespace std::chrono_literals;

// The seal beside the permission button: red while the permission is missing, green once
// it is granted.
constexpr std::uint32_t missingRed = 0xFF3B30;
constexpr std::uint32_t grantedGreen = 0x28C840;

// _MOTIF_WM_HINTS: the flag that says the functions field counts, and two of its bits.
constexpr std::uint32_t motifFunctionsFlag = 1;
constexpr std::uint32_t motifAllFunctions = 1;
constexpr std::uint32_t motifCloseFunction = 32;

class OnboardingTest : public quillary::e2e::ProgramTest {
protected:
    void start(bool windowManager,
               PrivateDisplay::WindowManager manager = PrivateDisplay::WindowManager::openbox) {
        startOn(PrivateDisplay::Options{.windowManager = windowManager, .manager = manager});
    }
    // Starts the program on a display of these options; with the pointer put at `pointer`
    // first, when given.
    void startOn(const PrivateDisplay::Options& options,
                 std::optional<std::pair<int, int>> pointer = std::nullopt,
                 bool firstRun = true) {
        attach(std::make_unique<PrivateDisplay>(options));
        if (pointer) {
            // Warped: the server keeps a device's own motion on the first screen.
            quillary::e2e::ChildProcess::Options xdotool;
            xdotool.environment = display->environment();
            quillary::e2e::ChildProcess warp({"/usr/bin/xdotool", "mousemove",
                                              std::to_string(pointer->first),
                                              std::to_string(pointer->second)},
                                             xdotool);
            ASSERT_TRUE(warp.wait(patience)) << "xdotool did not end";
        }
        sweep = std::make_unique<quillary::e2e::DisplayProcessSweep>(
            *display, std::vector{QuillaryProgram::relaunchHelper(), QuillaryProgram::executable()});
        quillary = std::make_unique<QuillaryProgram>(
            *display, QuillaryProgram::Options{.instructionsSeen = !firstRun});
    }

    // The onboarding window of the process once it is mapped: titled "Quillary" like the
    // panel, but a dialog.
    xcb_window_t waitForOnboarding(pid_t pid) {
        xcb_window_t found = XCB_NONE;
        eventually([&] {
            found = QuillaryProgram::findWindow(*connection, pid, "Quillary",
                                                "_NET_WM_WINDOW_TYPE_DIALOG");
            return found != XCB_NONE && input->isViewable(found);
        });
        return found;
    }

    // The window's own area on the screen, inside any frame of the window manager's.
    X11Rect contentArea(xcb_window_t window) {
        xcb_connection_t* c = connection->xcb();
        platform::XcbPtr<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, connection->root(), 0, 0), nullptr)};
        platform::XcbPtr<xcb_get_geometry_reply_t> size{
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)};
        if (!origin || !size) return {};
        return {origin->dst_x, origin->dst_y, size->width, size->height};
    }

    // Asks the window manager to close the window, as its close button does: it sends the
    // client WM_DELETE_WINDOW.
    void requestClose(xcb_window_t window) {
        xcb_ewmh_request_close_window(connection->ewmh(), connection->screenNumber(), window,
                                      connection->serverTime(), XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        connection->flush();
    }

    platform::ArgbImage shot(const X11Rect& area) {
        return quillary::e2e::grabScreen(connection->xcb(), area);
    }

    // Where the window shows the colour, in root coordinates; nothing when it does not.
    std::optional<X11Rect> findColour(xcb_window_t window, std::uint32_t colour) {
        const X11Rect area = contentArea(window);
        const platform::ArgbImage pixels = shot(area);
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
        for (std::uint32_t y = 0; y < pixels.height; ++y) {
            for (std::uint32_t x = 0; x < pixels.width; ++x) {
                if (!quillary::e2e::isNear(pixels.pixels[y * pixels.width + x], colour, 8)) continue;
                left = std::min(left, static_cast<int>(x));
                right = std::max(right, static_cast<int>(x));
                top = std::min(top, static_cast<int>(y));
                bottom = std::max(bottom, static_cast<int>(y));
            }
        }
        if (right < 0) return std::nullopt;
        return X11Rect{area.x + left, area.y + top, static_cast<std::uint32_t>(right - left + 1),
                       static_cast<std::uint32_t>(bottom - top + 1)};
    }

    // Clicks the lowest control of a page whose controls are centred: from the window's
    // bottom edge up its middle, the first pixel that differs from the margin's is the
    // button's lower border.
    bool clickLowestButton(xcb_window_t window) {
        const X11Rect area = contentArea(window);
        const platform::ArgbImage pixels = shot(area);
        if (pixels.height < 2) return false;
        const std::uint32_t middle = pixels.width / 2;
        const std::uint32_t margin = pixels.pixels[(pixels.height - 1) * pixels.width + middle];
        for (std::uint32_t y = pixels.height - 1; y-- > 0;) {
            if (!quillary::e2e::isNear(pixels.pixels[y * pixels.width + middle], margin, 12)) {
                // A few lines up from the border: inside the button, below its text.
                input->click(area.x + static_cast<int>(middle), area.y + static_cast<int>(y) - 5);
                return true;
            }
        }
        return false;
    }
};

// The preference as the program stored it in the display's home, if it did.
std::optional<bool> storedInstructionsFlag(const PrivateDisplay& display) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(display.directory() / "config", error)) {
        if (entry.path().extension() != ".plist") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        const platform::PropertyListValue value = platform::parsePropertyList(platform::Data(bytes));
        if (const auto* dictionary = value.dictionary()) {
            if (const auto* flag = dictionary->find("needsShowingInstructions")) {
                if (const bool* stored = flag->boolean()) return *stored;
            }
        }
    }
    return std::nullopt;
}

TEST_F(OnboardingTest, AFreshHomeShowsTheInstructionsOnceAndOkClosesThem) {
    start(true);
    const xcb_window_t onboarding = waitForOnboarding(quillary->pid());
    ASSERT_NE(onboarding, XCB_NONE) << "no onboarding window";
    // It comes to the front, with no close button, and instead of the panel.
    EXPECT_TRUE(eventually([&] { return windows->activeWindow() == onboarding; }));
    EXPECT_EQ(quillary->findPanel(*connection), XCB_NONE);
    // It asks the window manager for no close function (_MOTIF_WM_HINTS: the functions
    // flag set, the close bit clear); openbox keeps its close button all the same.
    const auto motif = windows->property(onboarding, connection->atom("_MOTIF_WM_HINTS"));
    ASSERT_TRUE(motif);
    const std::vector<std::uint32_t> hints = motif->values32();
    ASSERT_GE(hints.size(), 2u);
    EXPECT_TRUE(hints[0] & motifFunctionsFlag);
    EXPECT_FALSE(hints[1] & (motifCloseFunction | motifAllFunctions));
    // The instructions are shown once: the program has noted that they were.
    EXPECT_TRUE(eventually([&] { return storedInstructionsFlag(*display) == false; }));

    const platform::ArgbImage page = shot(windows->frame(onboarding));
    EXPECT_GT(quillary::e2e::colourCount(page), 16u) << "the window shows nothing";
    quillary::e2e::keepScreenshot(page, "onboarding-instructions");

    // The close button openbox draws anyway does nothing: the close request is refused. No
    // answer says so, so the window is watched for a while: a slow program can only make
    // this pass wrongly, never fail wrongly.
    requestClose(onboarding);
    const auto watchUntil = X11Connection::Clock::now() + 1s;
    while (X11Connection::Clock::now() < watchUntil && input->isViewable(onboarding)) {
        connection->waitForEvents(watchUntil);
        connection->dispatchPending();
    }
    EXPECT_TRUE(input->isViewable(onboarding)) << "the window manager closed the onboarding";

    ASSERT_TRUE(clickLowestButton(onboarding));  // "OK"
    EXPECT_TRUE(eventually([&] { return !input->isViewable(onboarding); }));
}

TEST_F(OnboardingTest, ATilingWindowManagerFloatsTheOnboardingAtItsOwnSize) {
    // herbstluftwm tiles an ordinary window into its frame whatever size the window asks for,
    // and floats a dialog.
    ASSERT_TRUE(PrivateDisplay::isInstalled(PrivateDisplay::WindowManager::herbstluftwm));
    start(true, PrivateDisplay::WindowManager::herbstluftwm);
    const xcb_window_t onboarding = waitForOnboarding(quillary->pid());
    ASSERT_NE(onboarding, XCB_NONE) << "no onboarding window";
    // The size the window asks for and cannot change (WM_NORMAL_HINTS: its minimum, which is
    // its maximum).
    const auto hints = windows->property(onboarding, XCB_ATOM_WM_NORMAL_HINTS);
    ASSERT_TRUE(hints);
    const std::vector<std::uint32_t> sizes = hints->values32();
    ASSERT_GE(sizes.size(), 9u);
    ASSERT_EQ(sizes[5], sizes[7]);
    ASSERT_EQ(sizes[6], sizes[8]);
    X11Rect area;
    EXPECT_TRUE(eventually([&] {
        area = contentArea(onboarding);
        return area.width == sizes[5] && area.height == sizes[6];
    })) << "the window is "
        << area.width << "x" << area.height << ", asks for " << sizes[5] << "x" << sizes[6];
    // Whole on the screen, its page shown.
    EXPECT_GE(area.x, 0);
    EXPECT_GE(area.y, 0);
    EXPECT_LE(area.x + static_cast<std::int64_t>(area.width), 1280);
    EXPECT_LE(area.y + static_cast<std::int64_t>(area.height), 800);
    quillary::e2e::keepScreenshot(shot(area), "onboarding-herbstluftwm");
}

// Where nothing places windows (no window manager, as dwm for the windows it floats), the
// onboarding opens where the program puts it, centred on the screen, rather than in its
// top-left corner; and it says so in its WM_NORMAL_HINTS for window managers that keep a
// position of the program's own. (A pointer put beyond the first of several screens goes back
// to it while no window manager runs: the monitors of Xinerama are tried on the widget tests'
// fake desktop.)
TEST_F(OnboardingTest, WithoutAWindowManagerItOpensCentred) {
    startOn(PrivateDisplay::Options{.windowManager = false}, std::pair{100, 100});
    const xcb_window_t onboarding = waitForOnboarding(quillary->pid());
    ASSERT_NE(onboarding, XCB_NONE) << "no onboarding window";
    const X11Rect area = contentArea(onboarding);
    EXPECT_NEAR(area.x + static_cast<int>(area.width) / 2, 640, 2)
        << area.x << "," << area.y << " " << area.width << "x" << area.height;
    EXPECT_NEAR(area.y + static_cast<int>(area.height) / 2, 400, 2)
        << area.x << "," << area.y << " " << area.width << "x" << area.height;
    const auto hints = windows->property(onboarding, XCB_ATOM_WM_NORMAL_HINTS);
    ASSERT_TRUE(hints);
    const std::vector<std::uint32_t> fields = hints->values32();
    ASSERT_GE(fields.size(), 3u);
    EXPECT_TRUE(fields[0] & (XCB_ICCCM_SIZE_HINT_US_POSITION | XCB_ICCCM_SIZE_HINT_P_POSITION));
    EXPECT_EQ(static_cast<int>(fields[1]), area.x);
    EXPECT_EQ(static_cast<int>(fields[2]), area.y);
    quillary::e2e::keepScreenshot(shot({0, 0, 1280, 800}), "onboarding-centred-without-window-manager");
}

TEST_F(OnboardingTest, TheGrantIsNoticedAndRelaunchAppStartsTheProgramAgain) {
    start(false);
    const pid_t first = quillary->pid();
    const xcb_window_t onboarding = waitForOnboarding(first);
    ASSERT_NE(onboarding, XCB_NONE) << "no onboarding window";

    // The permissions page: the seal says the permission is missing.
    std::optional<X11Rect> seal;
    ASSERT_TRUE(eventually([&] { return (seal = findColour(onboarding, missingRed)).has_value(); }));
    EXPECT_FALSE(findColour(onboarding, grantedGreen));
    quillary::e2e::keepScreenshot(shot(windows->frame(onboarding)), "onboarding-permissions");

    // "Check for Window Manager", right of the seal, looks for one and starts the polls; the
    // grant comes after. (A click the program handles only once the window
    // manager is up finds the grant itself: either way nothing but the program notices it.)
    input->click(seal->x + static_cast<int>(seal->width) + 24,
                 seal->y + static_cast<int>(seal->height) / 2);
    display->startWindowManager();
    ASSERT_TRUE(eventually([&] { return findColour(onboarding, grantedGreen).has_value(); }))
        << "the grant was not noticed";
    // The window manager has taken the window over, frame and all, before it is shot.
    ASSERT_TRUE(eventually([&] {
        const std::vector<xcb_window_t> clients = windows->clientList();
        return std::find(clients.begin(), clients.end(), onboarding) != clients.end() &&
               windows->property(onboarding, connection->ewmh()->_NET_FRAME_EXTENTS);
    }));
    quillary::e2e::keepScreenshot(shot(windows->frame(onboarding)), "permission-granted");

    // "Relaunch App": this process ends and the bundle's program starts again, in a process
    // group of its own within the session the program ran in, as the relaunch helper starts it,
    // now trusted and showing the instructions.
    const pid_t firstSession = quillary::e2e::sessionOf(first);
    ASSERT_TRUE(clickLowestButton(onboarding));
    ASSERT_TRUE(quillary::e2e::waitForEnd(first, patience)) << "the program did not quit";
    std::vector<pid_t> relaunched;
    ASSERT_TRUE(eventually([&] {
        relaunched = quillary::e2e::processesOnDisplay(*display, QuillaryProgram::executable());
        return !relaunched.empty();
    })) << "no program was started again";
    ASSERT_EQ(relaunched.size(), 1u);
    const pid_t second = relaunched.front();
    EXPECT_NE(second, first);
    EXPECT_EQ(getpgid(second), second);
    EXPECT_EQ(quillary::e2e::sessionOf(second), firstSession);
    EXPECT_NE(waitForOnboarding(second), XCB_NONE) << "the new program shows no onboarding";
}

// Where the window manager tiles windows, or keeps a program's own position, our small windows
// float at their own size, centred on the monitor under the pointer (a window manager's bar may
// move them down a little), and paint all of their area.
class FloatedWindowsTest : public OnboardingTest,
                           public ::testing::WithParamInterface<PrivateDisplay::WindowManager> {
protected:
    void expectFloatedCentredAndPainted(xcb_window_t window, const std::string& name) {
        const auto hints = windows->property(window, XCB_ATOM_WM_NORMAL_HINTS);
        ASSERT_TRUE(hints);
        const std::vector<std::uint32_t> fields = hints->values32();
        ASSERT_GE(fields.size(), 7u);
        ASSERT_TRUE(fields[0] & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE);
        X11Rect area;
        const auto settled = [&] {
            area = contentArea(window);
            return area.width == fields[5] && area.height == fields[6] &&
                   std::abs(area.x + static_cast<int>(area.width) / 2 - 640) <= 2 &&
                   std::abs(area.y + static_cast<int>(area.height) / 2 - 400) <= 24;
        };
        EXPECT_TRUE(eventually(settled))
            << name << " at " << area.x << "," << area.y << " " << area.width << "x"
            << area.height << ", asked for " << fields[5] << "x" << fields[6];
        // Painted to its edges: no corner left black.
        const auto drawn = [&] {
            const platform::ArgbImage pixels = shot(area);
            if (pixels.width < 5 || pixels.height < 5) return false;
            for (const std::uint32_t x : {2u, pixels.width - 3}) {
                for (const std::uint32_t y : {2u, pixels.height - 3}) {
                    if ((pixels.pixels[y * pixels.width + x] & 0xFFFFFF) == 0) return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(eventually(drawn)) << "a corner of " << name << " is black";
        quillary::e2e::keepScreenshot(shot({0, 0, 1280, 800}),
                                      name + "-on-" + PrivateDisplay::nameOf(GetParam()));
    }

    // A dialog of the program titled so, once it is mapped.
    xcb_window_t waitForDialog(const char* title) {
        xcb_window_t found = XCB_NONE;
        eventually([&] {
            found = QuillaryProgram::findWindow(*connection, quillary->pid(), title,
                                                "_NET_WM_WINDOW_TYPE_DIALOG");
            return found != XCB_NONE && input->isViewable(found);
        });
        return found;
    }
};

TEST_P(FloatedWindowsTest, TheOnboardingOpensAtItsSizeCentredAndPainted) {
    startOn(PrivateDisplay::Options{.manager = GetParam()}, std::pair{100, 100});
    const xcb_window_t onboarding = waitForOnboarding(quillary->pid());
    ASSERT_NE(onboarding, XCB_NONE) << "no onboarding window";
    expectFloatedCentredAndPainted(onboarding, "onboarding");
}

// Opened from the tray icon's menu, as a user opens them: "About" as the menu's first entry,
// "Settings" by its key equivalent, with trayer for a tray.
class FloatedTrayWindowsTest : public FloatedWindowsTest {};

TEST_P(FloatedTrayWindowsTest, AboutAndSettingsOpenAtTheirSizeCentredAndPainted) {
    startOn(PrivateDisplay::Options{.manager = GetParam()}, std::pair{100, 100}, false);
    const xcb_window_t panel = shownPanel();
    ASSERT_NE(panel, XCB_NONE);
    input->type(XKB_KEY_Escape);
    ASSERT_TRUE(eventually([&] { return !input->isViewable(panel); }));

    quillary::e2e::ChildProcess::Options options;
    options.environment = display->environment();
    quillary::e2e::ChildProcess tray({"/usr/bin/trayer", "--edge", "bottom", "--align", "right",
                                      "--widthtype", "request", "--height", "24"},
                                     options);
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(eventually([&] {
        for (xcb_window_t window : windows->clientList()) {
            try {
                if (windows->pid(window) != tray.pid()) continue;
                icon = QuillaryProgram::findEmbedded(*connection, window, quillary->pid());
            } catch (const platform::X11Error&) {
            }
        }
        return icon != XCB_NONE;
    })) << "the tray icon never appeared";
    // The icon may be embedded before the toolkit takes clicks on it: the click is repeated
    // until a menu opens.
    const auto openTrayMenu = [&] {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const X11Rect frame = windows->frame(icon);
            input->click(frame.x + static_cast<int>(frame.width) / 2,
                         frame.y + static_cast<int>(frame.height) / 2);
            if (quillary::e2e::dispatchUntil(*connection,
                              [&] {
                                  return QuillaryProgram::findPopup(*connection, quillary->pid(),
                                                                    panel) != XCB_NONE;
                              },
                              3s)) {
                return true;
            }
        }
        return false;
    };

    // The menu takes the keyboard once the program has seen it mapped.
    ASSERT_TRUE(openTrayMenu()) << "a click on the tray icon opened no menu";
    ASSERT_TRUE(programHasHandledInput(panel));
    input->type(XKB_KEY_Down);
    input->type(XKB_KEY_Return);
    const xcb_window_t about = waitForDialog("About Quillary");
    ASSERT_NE(about, XCB_NONE) << "no about window";
    expectFloatedCentredAndPainted(about, "about");

    ASSERT_TRUE(openTrayMenu()) << "a click on the tray icon opened no menu";
    ASSERT_TRUE(programHasHandledInput(panel));
    input->press(XKB_KEY_Control_L);
    input->type(XKB_KEY_comma);
    input->release(XKB_KEY_Control_L);
    const xcb_window_t settings = waitForDialog("Settings");
    ASSERT_NE(settings, XCB_NONE) << "no settings window";
    expectFloatedCentredAndPainted(settings, "settings");
}

INSTANTIATE_TEST_SUITE_P(, FloatedWindowsTest,
                         ::testing::Values(PrivateDisplay::WindowManager::dwm,
                                           PrivateDisplay::WindowManager::spectrwm,
                                           PrivateDisplay::WindowManager::i3,
                                           PrivateDisplay::WindowManager::herbstluftwm),
                         [](const auto& info) {
                             return std::string(PrivateDisplay::nameOf(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(, FloatedTrayWindowsTest,
                         ::testing::Values(PrivateDisplay::WindowManager::dwm,
                                           PrivateDisplay::WindowManager::spectrwm),
                         [](const auto& info) {
                             return std::string(PrivateDisplay::nameOf(info.param));
                         });

}  // namespace
