// The whole program on a real X server: the bundle's Quillary on a private Xvfb display with
// openbox, the test client's windows as the file manager's, and input through XTEST. The
// tests read what a user would see from the server: whether the panel is mapped, where, how
// opaque (_NET_WM_WINDOW_OPACITY), the screen's pixels for its rows, and the active window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/Screenshot.h"
#include "e2e/TestInput.h"
#include "e2e/X11TestClient.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::X11Connection;
using platform::X11Rect;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;
using quillary::e2e::TestInput;
using quillary::e2e::X11TestClient;
using namespace std::chrono_literals;

// Bounds a failing test only: the tests wait for what the server shows, never for time.
constexpr auto patience = 15s;

// The close button's red, which marks each row of the panel.
constexpr std::uint32_t closeButtonRed = 0xFF5F57;

struct Point {
    int x = 0;
    int y = 0;
};

Point centre(const X11Rect& rect) {
    return {rect.x + static_cast<int>(rect.width) / 2, rect.y + static_cast<int>(rect.height) / 2};
}

// Centred to the pixel: an odd size cannot be halved exactly.
void expectCentredOn(const X11Rect& frame, Point point) {
    EXPECT_NEAR(frame.x + frame.width / 2.0, point.x, 0.5) << frame.x << "+" << frame.width;
    EXPECT_NEAR(frame.y + frame.height / 2.0, point.y, 0.5) << frame.y << "+" << frame.height;
}

class QuillaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<PrivateDisplay>();
        QuillaryProgram::makeTestClientTheFileViewer(*display);
        connection = X11Connection::open(display->name());
        windows = std::make_unique<platform::X11Windows>(*connection);
        input = std::make_unique<TestInput>(display->name());
        connection->selectEvents(connection->root(), XCB_EVENT_MASK_PROPERTY_CHANGE |
                                                         XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        recorder = connection->subscribe([this](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
                if (message.format == 32 &&
                    message.data.data32[0] == connection->atom("_NET_WM_PING")) {
                    answeredPing = std::max(answeredPing, message.data.data32[1]);
                }
                return;
            }
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window == connection->root() &&
                notify.atom == connection->ewmh()->_NET_ACTIVE_WINDOW) {
                activeWindows.push_back(windows->activeWindow());
            } else if (notify.window == panel &&
                       notify.atom == connection->atom("_NET_WM_WINDOW_OPACITY")) {
                ++opacityChanges;
            }
        });
    }

    // Delivers X events until the condition holds.
    bool eventually(const std::function<bool()>& condition) {
        const auto deadline = X11Connection::Clock::now() + patience;
        for (;;) {
            connection->dispatchPending();
            if (condition()) return true;
            const auto now = X11Connection::Clock::now();
            if (now >= deadline) return false;
            connection->waitForEvents(std::min(deadline, now + 20ms));
        }
    }

    // Moves the pointer there, and on by a point and back, until the condition holds: the
    // program may start watching the pointer only after its panel shows, and a user's hand
    // makes more than one motion.
    bool movePointerUntil(int x, int y, const std::function<bool()>& condition) {
        int nudge = 0;
        return eventually([&] {
            if (condition()) return true;
            input->movePointer(x + nudge, y);
            nudge = 1 - nudge;
            return false;
        });
    }

    bool isManaged(xcb_window_t window) {
        const std::vector<xcb_window_t> clients = windows->clientList();
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }

    // Waits for the program to show its panel for the first time and starts watching it.
    void findPanel() {
        ASSERT_TRUE(eventually([&] {
            panel = quillary->findPanel(*connection);
            return panel != XCB_NONE && input->isViewable(panel);
        })) << "the panel never showed";
        connection->selectEvents(panel, XCB_EVENT_MASK_PROPERTY_CHANGE);
        ASSERT_TRUE(panelHasHandledInput());
    }

    // Waits for the panel to show and for the program to have done all it does with it. The
    // pointer monitors that start with the panel listen on a connection of their own, so a
    // pointer moved the moment the panel maps could pass before they listen.
    bool panelShownAndSettled() {
        return eventually([&] { return panelShown(); }) && panelHasHandledInput();
    }

    bool panelShown() { return input->isViewable(panel); }
    X11Rect panelFrame() { return windows->frame(panel); }
    // What the window manager would compose: 1 when the window sets no opacity.
    double panelOpacity() {
        const auto value = windows->property(panel, connection->atom("_NET_WM_WINDOW_OPACITY"),
                                             XCB_ATOM_CARDINAL);
        if (!value || value->values32().empty()) return 1.0;
        return value->values32().front() / 4294967295.0;
    }

    // The centres of the rows' close buttons on the screen, from the top: each is a band of
    // lines with red in them.
    std::vector<Point> rows() {
        const X11Rect frame = panelFrame();
        const platform::IconPixels shot = quillary::e2e::grabScreen(connection->xcb(), frame);
        std::vector<Point> found;
        int bandTop = -1;
        long sumX = 0, count = 0;
        for (std::uint32_t y = 0; y <= shot.height; ++y) {
            long lineSum = 0, lineCount = 0;
            for (std::uint32_t x = 0; y < shot.height && x < shot.width; ++x) {
                if (quillary::e2e::isNear(shot.argb[y * shot.width + x], closeButtonRed, 24)) {
                    lineSum += x;
                    ++lineCount;
                }
            }
            if (lineCount > 0) {
                if (bandTop < 0) bandTop = static_cast<int>(y);
                sumX += lineSum;
                count += lineCount;
            } else if (bandTop >= 0) {
                found.push_back({frame.x + static_cast<int>(sumX / count),
                                 frame.y + (bandTop + static_cast<int>(y) - 1) / 2});
                bandTop = -1;
                sumX = count = 0;
            }
        }
        return found;
    }
    // Whether the program has handled the input sent to the panel so far: Qt answers a ping
    // of the window manager's protocol from its event queue, in order, and the answer
    // reaches the root window after every request made while handling what came before.
    bool panelHasHandledInput() {
        const std::uint32_t serial = ++pings;
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = panel;
        ping.type = connection->atom("WM_PROTOCOLS");
        ping.data.data32[0] = connection->atom("_NET_WM_PING");
        ping.data.data32[1] = serial;
        ping.data.data32[2] = panel;
        xcb_send_event(connection->xcb(), 0, panel, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&ping));
        connection->flush();
        return eventually([&] { return answeredPing >= serial; });
    }

    bool showsRows(std::size_t count) { return panelShown() && rows().size() == count; }

    // Makes the chord the program starts with: Control, Option (Alt) and Shift.
    void pressChord() { input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L}); }

    void startProgram(QuillaryProgram::Options options = {}) {
        quillary = std::make_unique<QuillaryProgram>(*display, options);
    }

    std::unique_ptr<PrivateDisplay> display;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<platform::X11Windows> windows;
    std::unique_ptr<TestInput> input;
    platform::X11Subscription recorder;
    std::unique_ptr<QuillaryProgram> quillary;
    xcb_window_t panel = XCB_NONE;
    std::vector<xcb_window_t> activeWindows;
    int opacityChanges = 0;
    std::uint32_t pings = 0;
    std::uint32_t answeredPing = 0;
};

TEST_F(QuillaryTest, TheChordShowsTheViewersWindowsAtThePointerAndTheRowsActOnThem) {
    X11TestClient client{*display};
    const xcb_window_t alpha = client.openWindow("Alpha");
    const xcb_window_t beta = client.openWindow("Beta");
    const xcb_window_t untitled = client.openWindow("");
    // Another application is in front.
    X11TestClient otherClient{*display};
    const xcb_window_t other =
        otherClient.openWindow("Elsewhere", {.instanceName = "other", .className = "Other"});
    ASSERT_TRUE(eventually([&] {
        return isManaged(alpha) && isManaged(beta) && isManaged(untitled) &&
               windows->activeWindow() == other;
    }));

    // With the instructions seen, the program shows the panel at the pointer as it starts.
    input->movePointer(300, 250);
    startProgram();
    findPanel();
    expectCentredOn(panelFrame(), {300, 250});
    // Far enough from it, the panel goes.
    ASSERT_TRUE(movePointerUntil(1200, 750, [&] { return !panelShown(); }));

    // The chord shows it centred on the pointer, opaque, with a row for each titled window.
    const Point at{640, 400};
    input->movePointer(at.x, at.y);
    pressChord();
    ASSERT_TRUE(eventually([&] { return showsRows(2); })) << rows().size() << " rows";
    ASSERT_TRUE(panelHasHandledInput());
    const X11Rect frame = panelFrame();
    expectCentredOn(frame, at);
    EXPECT_EQ(panelOpacity(), 1.0);
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), frame), "panel");

    // 125 points from its nearest edge it is half transparent.
    EXPECT_TRUE(movePointerUntil(frame.x + static_cast<int>(frame.width) + 125, at.y,
                                 [&] { return std::abs(panelOpacity() - 0.5) < 0.01; }))
        << panelOpacity();

    // A click on the panel leaves the active window alone; a click on "Beta" activates it,
    // and the panel goes as another application comes to the front.
    const std::vector<Point> shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    activeWindows.clear();
    input->click(frame.x + 4, frame.y + static_cast<int>(frame.height) - 4);
    ASSERT_TRUE(panelHasHandledInput());
    EXPECT_EQ(input->focused(), other);
    // Past the three buttons, on the title.
    input->click(shown[1].x + 70, shown[1].y);
    EXPECT_TRUE(eventually([&] { return windows->activeWindow() == beta && !panelShown(); }));
    // The window manager passes the focus through none on its way.
    EXPECT_EQ(std::count(activeWindows.begin(), activeWindows.end(), panel), 0);
    ASSERT_FALSE(activeWindows.empty());
    EXPECT_EQ(activeWindows.back(), beta);

    // Escape hides it.
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    input->type(XKB_KEY_Escape);
    EXPECT_TRUE(eventually([&] { return !panelShown(); }));

    // 250 points away it goes, and the pointer no longer moves it: nothing changes its
    // opacity until the chord shows it again.
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    const X11Rect again = panelFrame();
    ASSERT_TRUE(movePointerUntil(again.x + static_cast<int>(again.width) + 250,
                                 centre(again).y, [&] { return !panelShown(); }));
    EXPECT_EQ(panelOpacity(), 0.0);
    connection->roundTrip();
    connection->dispatchPending();
    opacityChanges = 0;
    input->movePointer(again.x + static_cast<int>(again.width) + 100, centre(again).y);
    pressChord();
    ASSERT_TRUE(panelShownAndSettled());
    connection->roundTrip();
    connection->dispatchPending();
    EXPECT_EQ(opacityChanges, 1) << "only the chord's own change to opaque";
    EXPECT_EQ(panelOpacity(), 1.0);

    // The red button of "Alpha" closes it, and the list keeps one row.
    ASSERT_TRUE(eventually([&] { return showsRows(2); }));
    const std::vector<Point> before = rows();
    input->click(before[0].x, before[0].y);
    EXPECT_TRUE(eventually([&] { return !isManaged(alpha) && showsRows(1); }))
        << rows().size() << " rows";
    EXPECT_TRUE(isManaged(beta));
}

// A logout sends SIGTERM: the program quits as its Quit does, with status 0, and leaves nothing
// in the temporary or runtime directories, though it has listed a window with an icon.
TEST_F(QuillaryTest, SigtermEndsTheProgramWellAndLeavesNothingBehind) {
    X11TestClient client{*display};
    client.openWindow("Alpha", {.withIcon = true});
    X11TestClient other{*display};
    other.openWindow("Other", {.instanceName = "other", .className = "Unlisted", .withIcon = true});
    const std::filesystem::path temporary = display->directory() / "tmp";
    const std::filesystem::path runtime = display->directory() / "runtime";
    for (const auto& directory : {temporary, runtime}) {
        std::filesystem::create_directories(directory);
        std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
    }
    const auto contents = [](const std::filesystem::path& directory) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto temporaryBefore = contents(temporary);
    const auto runtimeBefore = contents(runtime);

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        startProgram({.environment = {"TMPDIR=" + temporary.string()}});
        pressChord();
        findPanel();
        quillary->signal(signal);
        const std::optional<int> status = quillary->wait(patience);
        ASSERT_TRUE(status) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_EQ(contents(temporary), temporaryBefore);
        EXPECT_EQ(contents(runtime), runtimeBefore);
        quillary.reset();
        panel = XCB_NONE;
    }
}

}  // namespace
