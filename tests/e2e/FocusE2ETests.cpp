// Which window a click on a row leaves active and focused, and in which order the rows come,
// on each window manager a private display can run: the bundle's Quillary beside a real Java
// program (whose toolkit takes the focus itself when the window manager offers it) and the
// test client's windows, driven through XTEST. The tests read what the X server says: the
// active window (_NET_ACTIVE_WINDOW), the input focus, the requests sent to the window manager.
#include <gtest/gtest.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "e2e/PanelProbes.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/Screenshot.h"
#include "e2e/SwingFrames.h"
#include "e2e/X11TestClient.h"
#include "platform/accessibility/x11/X11Accessibility.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/XcbReply.h"

namespace {

using platform::AXElementRef;
using platform::AXObject;
using platform::X11Rect;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;
using quillary::e2e::X11TestClient;
using WindowManager = PrivateDisplay::WindowManager;

struct Point {
    int x = 0;
    int y = 0;
};

Point centre(const X11Rect& rect) {
    return {rect.x + static_cast<int>(rect.width) / 2, rect.y + static_cast<int>(rect.height) / 2};
}

bool contains(const X11Rect& rect, Point point) {
    return point.x >= rect.x && point.y >= rect.y &&
           point.x < rect.x + static_cast<int>(rect.width) &&
           point.y < rect.y + static_cast<int>(rect.height);
}

std::string nameOf(const ::testing::TestParamInfo<WindowManager>& info) {
    return PrivateDisplay::nameOf(info.param);
}

class ChosenWindowTest : public quillary::e2e::ProgramTest,
                         public ::testing::WithParamInterface<WindowManager> {
protected:
    // A request to activate a window, as the window manager received it.
    struct Activation {
        xcb_window_t window;
        xcb_timestamp_t time;
        friend bool operator==(const Activation&, const Activation&) = default;
    };

    void SetUp() override {
        if (!PrivateDisplay::isInstalled(GetParam())) {
            GTEST_SKIP() << PrivateDisplay::nameOf(GetParam()) << " is not installed";
        }
    }

    void startDisplay(bool focusFollowsMouse) {
        attach(std::make_unique<PrivateDisplay>(PrivateDisplay::Options{
            .manager = GetParam(), .focusFollowsMouse = focusFollowsMouse}));
        // The requests sent to the window manager reach whoever listens on the root window
        // for changes of its children.
        connection->selectEvents(connection->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                         XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        listenForButtonReleases();
        recorder = connection->subscribe([this](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
                if (message.type == connection->ewmh()->_NET_ACTIVE_WINDOW) {
                    activations.push_back({message.window, message.data.data32[1]});
                }
            } else if ((event.response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto& raw = reinterpret_cast<const xcb_input_raw_button_release_event_t&>(event);
                if (raw.extension == xinputOpcode && raw.event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
                    lastRelease = raw.time;
                }
            }
        });
        // The accessibility of the desktop as the program has it: the order of its rows.
        ax = platform::makeX11Accessibility(connection);
    }

    void TearDown() override {
        recorder.cancel();
        ax.reset();
        ProgramTest::TearDown();
    }

    // The time of each button's release, from the server's raw input: the panel holds the
    // pointer between a press on it and the release, so that the release itself goes to it
    // alone.
    void listenForButtonReleases() {
        xcb_connection_t* c = connection->xcb();
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        ASSERT_TRUE(extension && extension->present) << "no XInput";
        xinputOpcode = extension->major_opcode;
        std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
        xcb_input_xi_select_events(c, connection->root(), 1, &mask.head);
        connection->flush();
    }

    void startProgram() {
        settleFrontWindow();
        quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
        ASSERT_TRUE(eventually([&] {
            panel = quillary->findPanel(*connection);
            return panel != XCB_NONE && panelShown();
        })) << "the panel never showed";
        ASSERT_TRUE(programHasHandledInput(panel));
    }

    bool panelShown() { return input->isViewable(panel); }
    // The chord the program starts with, and the panel shown, settled, with this many rows.
    void showPanelWithRows(std::size_t count) {
        input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L});
        ASSERT_TRUE(eventually([&] { return panelShown(); })) << "the chord showed no panel";
        ASSERT_TRUE(programHasHandledInput(panel));
        ASSERT_TRUE(eventually([&] { return rows().size() == count; }))
            << rows().size() << " rows, the panel shown " << panelShown() << ", active "
            << windows->activeWindow();
    }
    // Returns once the window manager has also answered the request to withdraw the panel
    // that the toolkit sends the root window as it hides one: a window manager that answers it
    // by unmapping the window itself (herbstluftwm), late on a busy machine, would unmap the
    // panel the next chord shows, and a click made before the program maps it again would fall
    // through to the window below.
    void closePanel() {
        input->type(XKB_KEY_Escape);
        ASSERT_TRUE(eventually([&] { return !panelShown(); }));
        windowManagerRoundTrip();
    }
    // The centres of the rows' close buttons on the screen, from the top.
    std::vector<Point> rows() {
        if (!panelShown()) return {};
        const X11Rect frame = windows->frame(panel);
        std::vector<Point> found;
        for (const auto& mark :
             quillary::e2e::panelRowMarks(quillary::e2e::grabScreen(connection->xcb(), frame))) {
            found.push_back({frame.x + mark.x, frame.y + mark.y});
        }
        return found;
    }
    // The row of the window, as the program lists the windows of its application: front to
    // back, the titled ones.
    std::size_t rowOf(xcb_window_t window) {
        const std::optional<std::string> title = windows->title(window);
        const auto owner = windows->pid(window);
        if (!title || !owner) throw std::runtime_error("a window without title or process");
        const AXObject listed =
            ax->copyAttributeValue(ax->applicationElement(*owner), "AXWindows").value.value_or(
                AXObject{AXObject::Array{}});
        std::size_t row = 0;
        for (const AXObject& item : *listed.getIf<AXObject::Array>()) {
            const auto seen = ax->copyAttributeValue(*item.getIf<AXElementRef>(), "AXTitle").value;
            const std::string* text = seen ? seen->getIf<std::string>() : nullptr;
            if (!text || text->empty()) continue;
            if (*text == *title) return row;
            ++row;
        }
        throw std::runtime_error("the window is not listed: " + *title);
    }
    // A click on the row's title, past its three buttons.
    void clickRow(std::size_t row) {
        const std::vector<Point> shown = rows();
        ASSERT_LT(row, shown.size());
        input->click(shown[row].x + 70, shown[row].y);
    }

    // Activates the window as a pager does, and waits until the window manager has. A
    // program that takes the focus back as another is activated (Java's toolkit, now and
    // then) is answered as a user would: by asking again.
    void activate(xcb_window_t window) {
        const auto request = [&] {
            xcb_ewmh_request_change_active_window(
                connection->ewmh(), connection->screenNumber(), window,
                XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, connection->serverTime(),
                windows->activeWindow());
            connection->flush();
        };
        request();
        int looks = 0;
        ASSERT_TRUE(eventually([&] {
            if (chosen(window)) return true;
            if (++looks % 50 == 0) request();
            return false;
        }))
            << "the window manager did not activate " << window << ": active "
            << windows->activeWindow() << ", focused " << focusedClient();
    }
    // Whether the window is active, and has the keyboard.
    bool chosen(xcb_window_t window) {
        return windows->activeWindow() == window && focusedClient() == window;
    }
    // The managed window that has the keyboard (the input focus may lie on a window inside
    // it, as Java's does), if any.
    xcb_window_t focusedClient() {
        xcb_connection_t* c = connection->xcb();
        platform::XcbPtr<xcb_get_input_focus_reply_t> focus{
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
        const std::vector<xcb_window_t> clients = windows->clientList();
        for (xcb_window_t window = focus ? focus->focus : XCB_NONE;
             window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT &&
             window != connection->root();) {
            if (std::find(clients.begin(), clients.end(), window) != clients.end()) return window;
            platform::XcbPtr<xcb_query_tree_reply_t> tree{
                xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)};
            if (!tree) break;
            window = tree->parent;
        }
        return XCB_NONE;
    }
    // What the window manager would compose: 1 when the window sets no opacity.
    double panelOpacity() {
        const auto value =
            windows->property(panel, connection->atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL);
        if (!value || value->values32().empty()) return 1.0;
        return value->values32().front() / 4294967295.0;
    }
    // Returns once the requests and events that reached the server so far have been heard.
    void hearAll() {
        connection->roundTrip();
        connection->dispatchPending();
    }

    std::shared_ptr<platform::Accessibility> ax;
    platform::X11Subscription recorder;
    std::uint8_t xinputOpcode = 0;
    xcb_window_t panel = XCB_NONE;
    std::vector<Activation> activations;
    xcb_timestamp_t lastRelease = XCB_CURRENT_TIME;
};

// A Java program's two frames, another program in front: a click on the row of the frame that
// was not active last leaves that frame active and with the keyboard, through one request to
// the window manager, stamped with the time of the click. Bringing the program forward first
// (its main window: the other frame) and then raising the frame would leave Java's toolkit on
// whichever frame it answered last.
class JavaFramesTest : public ChosenWindowTest {};

TEST_P(JavaFramesTest, TheClickedFrameEndsActiveAndFocusedThroughOneActivation) {
    startDisplay(false);
    quillary::e2e::SwingFrames::makeTheFileViewer(*display);
    quillary::e2e::SwingFrames java{*display, {"Swing One", "Swing Two"}};
    X11TestClient otherClient{*display};
    const xcb_window_t elsewhere =
        otherClient.openWindow("Elsewhere", {.instanceName = "other", .className = "Other"});
    const xcb_window_t frames[] = {managedWindowTitled("Swing One"),
                                   managedWindowTitled("Swing Two")};
    ASSERT_TRUE(frames[0] && frames[1] && managedWindowTitled("Elsewhere"));
    activate(elsewhere);
    startProgram();
    closePanel();

    constexpr int clicks = 20;
    xcb_window_t lastJava = XCB_NONE;
    for (int click = 0; click < clicks; ++click) {
        SCOPED_TRACE("click " + std::to_string(click + 1));
        activate(elsewhere);
        const xcb_window_t target = lastJava == frames[0] ? frames[1] : frames[0];
        showPanelWithRows(2);
        hearAll();
        activations.clear();
        clickRow(rowOf(target));
        ASSERT_TRUE(eventually([&] { return chosen(target); }))
            << "active " << windows->activeWindow() << ", focused " << focusedClient()
            << ", frames " << frames[0] << " " << frames[1] << ", target " << target
            << ", panel shown " << panelShown() << ", " << activations.size()
            << " requests, the first for " << (activations.empty() ? 0 : activations[0].window)
            << " at " << (activations.empty() ? 0 : activations[0].time) << ", release at "
            << lastRelease;
        // Settled: Java has handled what reached it, the window manager what Java did.
        ASSERT_TRUE(java.idle()) << "Java did not answer";
        windowManagerRoundTrip();
        hearAll();
        ASSERT_TRUE(chosen(target)) << "active " << windows->activeWindow() << ", focused "
                                    << focusedClient() << ", frames " << frames[0] << " "
                                    << frames[1];
        ASSERT_NE(lastRelease, XCB_CURRENT_TIME);
        EXPECT_EQ(activations, (std::vector<Activation>{{target, lastRelease}}));
        lastJava = target;
        if (panelShown()) closePanel();
    }
}

// Not where the setting up of each click cannot be made: on i3 and xfwm4 Java's toolkit
// takes the input focus back to its frame when the window manager activates another
// program's window (the test's own start of each click), and on IceWM it does not take the
// focus IceWM offers within about a second after a chord of Control, Alt and Shift, however
// the window is activated (a single activation a second later, or without the chord, is
// taken). The contract of the accessibility backends holds the one activation everywhere.
INSTANTIATE_TEST_SUITE_P(, JavaFramesTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::metacity),
                         nameOf);

// The focus following the pointer, the panel shown over another program's window: the window
// a row's click chose keeps the focus when the panel, closing, leaves the pointer over that
// other window.
class FocusFollowingThePointerTest : public ChosenWindowTest {};

TEST_P(FocusFollowingThePointerTest, TheChosenWindowKeepsTheFocusWhenThePanelClosesOverAnother) {
    startDisplay(true);
    QuillaryProgram::makeTestClientTheFileViewer(*display);
    X11TestClient viewer{*display};
    const xcb_window_t alpha = viewer.openWindow("Alpha");
    const xcb_window_t beta = viewer.openWindow("Beta");
    X11TestClient otherClient{*display};
    const xcb_window_t elsewhere =
        otherClient.openWindow("Elsewhere", {.instanceName = "other", .className = "Other"});
    // Apart, where the window manager lets windows go where they ask.
    viewer.move(alpha, 20, 40);
    viewer.move(beta, 20, 440);
    otherClient.move(elsewhere, 700, 300);
    ASSERT_TRUE(managedWindowTitled("Alpha") && managedWindowTitled("Beta") &&
                managedWindowTitled("Elsewhere"));
    windowManagerRoundTrip();
    const Point over = centre(windows->frame(elsewhere));
    input->movePointer(over.x, over.y);
    input->movePointer(over.x + 1, over.y);
    ASSERT_TRUE(eventually([&] { return chosen(elsewhere); })) << "the pointer gave no focus";
    startProgram();
    closePanel();

    for (const xcb_window_t target : {beta, alpha, beta}) {
        SCOPED_TRACE(target == alpha ? "Alpha" : "Beta");
        activate(elsewhere);
        showPanelWithRows(2);
        clickRow(rowOf(target));
        ASSERT_TRUE(eventually([&] { return !panelShown() && windows->activeWindow() == target; }))
            << "active " << windows->activeWindow();
        // The pointer is over the other window now: the window manager has heard the panel go.
        ASSERT_TRUE(contains(windows->frame(elsewhere), over));
        windowManagerRoundTrip();
        windowManagerRoundTrip();
        EXPECT_TRUE(chosen(target)) << "active " << windows->activeWindow() << ", focused "
                                    << focusedClient() << ", chosen " << target << ", under the "
                                    << "pointer " << elsewhere;
    }
}

INSTANTIATE_TEST_SUITE_P(, FocusFollowingThePointerTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::i3,
                                           WindowManager::iceWM, WindowManager::xfwm4,
                                           WindowManager::metacity, WindowManager::marco,
                                           WindowManager::jwm, WindowManager::bspwm,
                                           WindowManager::spectrwm, WindowManager::ctwm,
                                           WindowManager::blackbox),
                         nameOf);

// The pointer leaves the panel 40 points over another program's window: where the focus
// follows the pointer, the window manager makes that program active, which is no program the
// user brought to the front: the panel fades on, and the pointer, moved on to 100 points, fades
// it further. A click on that window closes the panel, as it does where the focus follows
// clicks, the click making the program active.
class LeavingThePanelOverAnotherProgramTest : public ChosenWindowTest {
protected:
    void fadesOverAnotherProgramUntilAClick(bool focusFollowsMouse) {
        startDisplay(focusFollowsMouse);
        QuillaryProgram::makeTestClientTheFileViewer(*display);
        X11TestClient viewer{*display};
        const xcb_window_t alpha = viewer.openWindow("Alpha");
        X11TestClient otherClient{*display};
        const xcb_window_t elsewhere =
            otherClient.openWindow("Elsewhere", {.instanceName = "other", .className = "Other"});
        // Side by side where the window manager lets windows go where they ask; a tiling one
        // puts them side by side itself.
        viewer.move(alpha, 20, 300);
        otherClient.move(elsewhere, 700, 300);
        ASSERT_TRUE(managedWindowTitled("Alpha") && managedWindowTitled("Elsewhere"));
        windowManagerRoundTrip();
        const X11Rect viewed = windows->frame(alpha);
        const X11Rect other = windows->frame(elsewhere);
        // The pointer leaves the panel by its edge that faces the other window, 20 points into
        // that window, and goes on 60 points further into it.
        const int towards = centre(other).x > centre(viewed).x ? 1 : -1;
        const Point inside{
            towards > 0 ? other.x + 20 : other.x + static_cast<int>(other.width) - 21,
            centre(other).y};
        // The viewer in front, as a user makes it: the other program's window opened last.
        input->click(centre(viewed).x, centre(viewed).y);
        ASSERT_TRUE(eventually([&] { return chosen(alpha); }))
            << "the click gave no focus: active " << windows->activeWindow();
        startProgram();
        const int width = static_cast<int>(windows->frame(panel).width);
        closePanel();
        // The panel centred this far from the point has its edge 40 points short of it.
        input->movePointer(inside.x - towards * (40 + (width + 1) / 2), inside.y);
        showPanelWithRows(1);
        const X11Rect frame = windows->frame(panel);
        const int edge = towards > 0 ? frame.x + static_cast<int>(frame.width) : frame.x;
        const Point out40{edge + towards * 40, centre(frame).y};
        const Point out100{edge + towards * 100, centre(frame).y};
        ASSERT_TRUE(contains(other, out40) && contains(other, out100))
            << "the panel's edge at " << edge << " leaves the points outside the other window";
        ASSERT_FALSE(chosen(elsewhere));

        input->movePointer(out40.x, out40.y);
        if (focusFollowsMouse) {
            ASSERT_TRUE(eventually([&] { return chosen(elsewhere); }))
                << "the pointer gave no focus: active " << windows->activeWindow();
        }
        // The program hears the move past the change of active window on the connection it
        // heard that change on: by the fade it makes, it has taken the change in.
        input->movePointer(out100.x, out100.y);
        EXPECT_TRUE(eventually([&] { return std::abs(panelOpacity() - 0.6) < 0.01; }))
            << panelOpacity();
        EXPECT_TRUE(panelShown()) << "the panel closed as the pointer made another program active";

        input->click(out100.x, out100.y);
        EXPECT_TRUE(eventually([&] { return !panelShown(); })) << "a click left the panel shown";
        // The window manager gives the focus for the click as it handles it, after the panel.
        EXPECT_TRUE(eventually([&] { return chosen(elsewhere); }))
            << "active " << windows->activeWindow();
    }
};

class LeavingThePanelWhereTheFocusFollowsThePointerTest
    : public LeavingThePanelOverAnotherProgramTest {};

TEST_P(LeavingThePanelWhereTheFocusFollowsThePointerTest, ThePanelFadesUntilAClick) {
    fadesOverAnotherProgramUntilAClick(true);
}

// Not where the test cannot set the scene: IceWM's sloppy focus gives the other program's
// window no focus as the test's pointer comes, bspwm's pointer focus follows no pointer XTEST
// moves, and pekwm lists the last window mapped only once another maps.
INSTANTIATE_TEST_SUITE_P(, LeavingThePanelWhereTheFocusFollowsThePointerTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::i3,
                                           WindowManager::xfwm4, WindowManager::metacity,
                                           WindowManager::marco, WindowManager::jwm,
                                           WindowManager::dwm, WindowManager::spectrwm,
                                           WindowManager::blackbox,
                                           WindowManager::ctwm, WindowManager::sawfish),
                         nameOf);

class LeavingThePanelWhereTheFocusFollowsClicksTest : public LeavingThePanelOverAnotherProgramTest {
};

TEST_P(LeavingThePanelWhereTheFocusFollowsClicksTest, ThePanelFadesUntilAClick) {
    fadesOverAnotherProgramUntilAClick(false);
}

INSTANTIATE_TEST_SUITE_P(, LeavingThePanelWhereTheFocusFollowsClicksTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::i3), nameOf);

// A window on another desktop than the one shown: a click on its row shows its desktop and
// leaves it active and focused, as a pager's does, also where the window manager, asked only
// to activate such a window, marks it as demanding attention and leaves the desktop as it is
// (metacity, marco). And back, to a window on the first desktop.
class OtherDesktopTest : public ChosenWindowTest {
protected:
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t atom) {
        const auto property = windows->property(window, atom, XCB_ATOM_CARDINAL, 1);
        if (!property || property->values32().empty()) return std::nullopt;
        return property->values32().front();
    }
    std::optional<std::uint32_t> desktopOf(xcb_window_t window) {
        return cardinal(window, connection->ewmh()->_NET_WM_DESKTOP);
    }
    std::optional<std::uint32_t> currentDesktop() {
        return cardinal(connection->root(), connection->ewmh()->_NET_CURRENT_DESKTOP);
    }
};

TEST_P(OtherDesktopTest, AClickOnTheRowOfAWindowOnAnotherDesktopShowsThatDesktopAndFocusesIt) {
    startDisplay(false);
    QuillaryProgram::makeTestClientTheFileViewer(*display);
    X11TestClient viewer{*display};
    const xcb_window_t here = viewer.openWindow("Here");
    const xcb_window_t there = viewer.openWindow("There");
    ASSERT_TRUE(managedWindowTitled("Here") && managedWindowTitled("There"));
    // Sent to the second desktop as a pager sends it.
    xcb_ewmh_request_change_wm_desktop(connection->ewmh(), connection->screenNumber(), there, 1,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    connection->flush();
    ASSERT_TRUE(eventually([&] { return desktopOf(there) == 1u && !input->isViewable(there); }))
        << "the window manager did not send the window to the second desktop";
    activate(here);
    ASSERT_EQ(currentDesktop(), desktopOf(here));
    startProgram();
    closePanel();

    for (const xcb_window_t target : {there, here}) {
        SCOPED_TRACE(target == there ? "There" : "Here");
        showPanelWithRows(2);
        const std::optional<std::uint32_t> desktop = desktopOf(target);
        ASSERT_NE(currentDesktop(), desktop);
        clickRow(rowOf(target));
        EXPECT_TRUE(eventually([&] { return currentDesktop() == desktop && chosen(target); }))
            << "desktop " << currentDesktop().value_or(0) << " (the window's "
            << desktop.value_or(0) << "), active " << windows->activeWindow() << ", focused "
            << focusedClient() << ", chosen " << target;
        if (panelShown()) closePanel();
    }
}

INSTANTIATE_TEST_SUITE_P(, OtherDesktopTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::iceWM,
                                           WindowManager::xfwm4, WindowManager::metacity,
                                           WindowManager::marco, WindowManager::jwm,
                                           WindowManager::bspwm, WindowManager::ctwm,
                                           WindowManager::blackbox),
                         nameOf);

// The rows front to back as the screen shows the windows, also where the window manager
// publishes its stacking late (IceWM's _NET_CLIENT_LIST_STACKING trails one change behind):
// after two windows were raised, the second row is the one raised first.
class StackingOrderTest : public ChosenWindowTest {};

TEST_P(StackingOrderTest, TheSecondRowIsTheWindowRaisedBeforeTheFrontOne) {
    startDisplay(false);
    QuillaryProgram::makeTestClientTheFileViewer(*display);
    X11TestClient viewer{*display};
    const xcb_window_t windowsOpened[] = {viewer.openWindow("One"), viewer.openWindow("Two"),
                                          viewer.openWindow("Three")};
    for (const char* title : {"One", "Two", "Three"}) ASSERT_TRUE(managedWindowTitled(title));
    startProgram();
    closePanel();

    const struct {
        int first, second;
    } raises[] = {{0, 1}, {2, 0}, {1, 2}, {0, 2}};
    for (const auto& [first, second] : raises) {
        SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
        activate(windowsOpened[first]);
        activate(windowsOpened[second]);
        showPanelWithRows(3);
        clickRow(1);
        EXPECT_TRUE(eventually([&] { return windows->activeWindow() == windowsOpened[first]; }))
            << "active " << windows->activeWindow() << ", raised first "
            << windowsOpened[first];
        closePanel();
    }
}

INSTANTIATE_TEST_SUITE_P(, StackingOrderTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::iceWM,
                                           WindowManager::xfwm4, WindowManager::metacity),
                         nameOf);

// What the program does on each window manager in its stock settings, as the README's table
// says: the panel at the pointer, a row's click leaving its window active and focused, the
// row's close, minimise and zoom buttons, and the fade as the pointer leaves the panel over
// another program's window (which a window manager whose focus follows the pointer activates).
// Where a window manager cannot do a thing, the table says so and the test holds the program
// to what it does instead.
struct StockDesktop {
    WindowManager manager;
    // Whether its focus follows the pointer in its stock settings.
    bool followsPointer;
    // Whether it activates a window a pager asks it to (dwm only marks it urgent).
    bool activates;
    // Whether it minimises (iconifies) a window on request.
    bool minimises;
    // Whether it maximises a window on request (_NET_WM_STATE_MAXIMIZED_*).
    bool maximises;
    // Whether it allows its windows no action but closing (_NET_WM_ALLOWED_ACTIONS), so that
    // a row offers neither minimise nor zoom.
    bool allowsOnlyClosing = false;
};

constexpr StockDesktop stockDesktops[] = {
    {WindowManager::openbox, false, true, true, true},
    {WindowManager::i3, true, true, false, false},
    {WindowManager::iceWM, false, true, true, true},
    {WindowManager::xfwm4, false, true, true, true},
    {WindowManager::metacity, false, true, true, true},
    {WindowManager::marco, false, true, true, true},
    {WindowManager::jwm, true, true, true, true},
    {WindowManager::herbstluftwm, false, true, true, false},
    {WindowManager::dwm, true, false, false, false},
    {WindowManager::bspwm, false, true, true, false},
    {WindowManager::spectrwm, true, true, false, false, true},
    {WindowManager::ctwm, true, true, true, true},
    {WindowManager::pekwm, true, true, true, true},
    {WindowManager::sawfish, false, true, true, true},
    {WindowManager::blackbox, true, true, true, true},
};

class StockDesktopTest : public ChosenWindowTest {
protected:
    // The centre of the row's button of that colour (the close button's red, the minimise
    // button's yellow, the zoom button's green), along the line of its close button.
    std::optional<Point> buttonOf(std::size_t row, std::uint32_t colour) {
        const std::vector<Point> shown = rows();
        if (row >= shown.size()) return std::nullopt;
        const X11Rect line{shown[row].x - 8, shown[row].y, 120, 1};
        const platform::ArgbImage pixels = quillary::e2e::grabScreen(connection->xcb(), line);
        long sum = 0, count = 0;
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            if (quillary::e2e::isNear(pixels.pixels[x], colour, 24)) {
                sum += x;
                ++count;
            }
        }
        if (count == 0) return std::nullopt;
        return Point{line.x + static_cast<int>(sum / count), line.y};
    }
    // Presses it on a panel shown anew once the window manager has done what was asked
    // before: the rows of a panel already shown are drawn again as the windows change, in
    // their own time, and a window manager may give the focus to another program's window as
    // one is minimised, which closes the panel as that program comes to the front.
    void pressButton(xcb_window_t window, std::uint32_t colour, std::size_t rowCount) {
        SCOPED_TRACE(::testing::Message() << "the button of colour " << std::hex << colour);
        windowManagerRoundTrip();
        if (panelShown()) closePanel();
        // A window manager may give the focus to another program's window a while after one
        // was minimised (openbox in a second step, on a busy machine after the round trip),
        // which closes a panel shown meanwhile as that program comes to the front: the chord
        // is pressed again then, as a user would.
        std::optional<Point> button;
        for (int attempt = 0; attempt < 3 && !button; ++attempt) {
            input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L});
            if (!eventually([&] { return panelShown(); }) || !programHasHandledInput(panel))
                continue;
            eventually([&] {
                if (!panelShown()) return true;
                if (rows().size() != rowCount) return false;
                button = buttonOf(rowOf(window), colour);
                return button.has_value();
            });
        }
        ASSERT_TRUE(button) << "no button of colour " << std::hex << colour << " in row "
                            << std::dec << rowOf(window) << " of " << rows().size()
                            << ", the panel shown " << panelShown();
        input->click(button->x, button->y);
        ASSERT_TRUE(programHasHandledInput(panel));
    }
    double panelOpacity() {
        const auto value = windows->property(panel, connection->atom("_NET_WM_WINDOW_OPACITY"),
                                             XCB_ATOM_CARDINAL);
        if (!value || value->values32().empty()) return 1.0;
        return value->values32().front() / 4294967295.0;
    }
    // A window gone from the window manager's list, or no longer there at all.
    bool isGone(xcb_window_t window) {
        const std::vector<xcb_window_t> clients = windows->clientList();
        return std::find(clients.begin(), clients.end(), window) == clients.end();
    }
};

TEST_P(StockDesktopTest, ThePanelItsRowsTheirButtonsAndTheFade) {
    const WindowManager manager = GetParam();
    const StockDesktop desktop =
        *std::find_if(std::begin(stockDesktops), std::end(stockDesktops),
                      [&](const StockDesktop& entry) { return entry.manager == manager; });
    startDisplay(desktop.followsPointer);
    QuillaryProgram::makeTestClientTheFileViewer(*display);
    X11TestClient viewer{*display};
    const xcb_window_t alpha = viewer.openWindow("Alpha");
    const xcb_window_t beta = viewer.openWindow("Beta");
    const xcb_window_t gamma = viewer.openWindow("Gamma");
    X11TestClient otherClient{*display};
    const xcb_window_t elsewhere =
        otherClient.openWindow("Elsewhere", {.instanceName = "other", .className = "Other"});
    // pekwm lists a window once the next one maps: one more, which nothing lists or asks for.
    otherClient.openWindow("Spare", {.instanceName = "other", .className = "Other"});
    viewer.move(alpha, 20, 40);
    viewer.move(beta, 20, 440);
    viewer.move(gamma, 360, 40);
    otherClient.move(elsewhere, 600, 300);
    ASSERT_TRUE(managedWindowTitled("Alpha") && managedWindowTitled("Beta") &&
                managedWindowTitled("Gamma") && managedWindowTitled("Elsewhere"));
    windowManagerRoundTrip();
    // The other program in front, as a pager brings it, or where the window manager activates
    // nothing for a pager, as a user does: a click on it (which with the focus following the
    // pointer the pointer's coming does first). The pointer over it in either case.
    const auto bringForward = [&](xcb_window_t window) {
        const Point at = centre(windows->frame(window));
        input->movePointer(at.x, at.y);
        if (desktop.activates) {
            activate(window);
        } else {
            input->click(at.x, at.y);
            ASSERT_TRUE(eventually([&] { return chosen(window); })) << "the click gave no focus";
        }
    };
    bringForward(elsewhere);
    const Point over = centre(windows->frame(elsewhere));
    startProgram();
    closePanel();

    // The panel, centred on the pointer over the other program's window.
    ASSERT_NO_FATAL_FAILURE(showPanelWithRows(3));
    const X11Rect frame = windows->frame(panel);
    EXPECT_NEAR(frame.x + frame.width / 2.0, over.x, 0.5);
    EXPECT_NEAR(frame.y + frame.height / 2.0, over.y, 0.5);

    // A click on a row: its window active and with the keyboard, where the window manager
    // activates windows a pager asks for; the panel goes all the same.
    clickRow(rowOf(beta));
    if (desktop.activates) {
        EXPECT_TRUE(eventually([&] { return !panelShown() && chosen(beta); }))
            << "active " << windows->activeWindow() << ", focused " << focusedClient()
            << ", beta " << beta << ", elsewhere " << elsewhere << ", the panel shown "
            << panelShown() << ", " << activations.size() << " requests to activate";
    }
    windowManagerRoundTrip();
    if (panelShown()) closePanel();

    // The buttons: zoom, minimise, close, each on its row; where the window manager allows
    // only closing, the row offers no other.
    if (desktop.allowsOnlyClosing) {
        ASSERT_NO_FATAL_FAILURE(showPanelWithRows(3));
        EXPECT_FALSE(buttonOf(rowOf(alpha), 0x28C840)) << "a zoom button offered";
        EXPECT_FALSE(buttonOf(rowOf(alpha), 0xFEBC2E)) << "a minimise button offered";
    } else {
        ASSERT_NO_FATAL_FAILURE(pressButton(alpha, 0x28C840, 3));
        if (desktop.maximises) {
            EXPECT_TRUE(eventually([&] { return windows->isMaximized(alpha); })) << "not zoomed";
        }
        ASSERT_NO_FATAL_FAILURE(pressButton(beta, 0xFEBC2E, 3));
        if (desktop.minimises) {
            EXPECT_TRUE(eventually([&] { return windows->isMinimized(beta); }))
                << "not minimised";
        }
    }
    ASSERT_NO_FATAL_FAILURE(pressButton(gamma, quillary::e2e::closeButtonRed, 3));
    EXPECT_TRUE(eventually([&] { return isGone(gamma); })) << "not closed";
    EXPECT_FALSE(isGone(alpha) || isGone(beta));
    if (panelShown()) closePanel();

    // The fade: 40 points past the panel's edge, over the other program's window (which the
    // focus follows to where it does), the panel fades and stays; far enough, it goes.
    bringForward(elsewhere);
    ASSERT_NO_FATAL_FAILURE(showPanelWithRows(2));
    const X11Rect shown = windows->frame(panel);
    const int right = shown.x + static_cast<int>(shown.width);
    const int y = shown.y + static_cast<int>(shown.height) / 2;
    input->movePointer(right + 40, y);
    input->movePointer(right + 41, y);
    ASSERT_TRUE(eventually([&] { return panelOpacity() < 0.95; })) << panelOpacity();
    windowManagerRoundTrip();
    ASSERT_TRUE(programHasHandledInput(panel));
    EXPECT_TRUE(panelShown()) << "the panel closed as the pointer left it, active "
                              << windows->activeWindow();
    // Far away on whichever side the screen has room for it.
    const int far = right + 261 < 1280 ? right + 261 : shown.x - 261;
    input->movePointer(far, y);
    input->movePointer(far + 1, y);
    EXPECT_TRUE(eventually([&] { return !panelShown(); })) << "the panel stayed far away";
}

INSTANTIATE_TEST_SUITE_P(
    , StockDesktopTest,
    ::testing::Values(WindowManager::openbox, WindowManager::herbstluftwm, WindowManager::i3,
                      WindowManager::iceWM, WindowManager::xfwm4, WindowManager::metacity,
                      WindowManager::marco, WindowManager::jwm, WindowManager::dwm,
                      WindowManager::bspwm, WindowManager::spectrwm, WindowManager::ctwm,
                      WindowManager::pekwm, WindowManager::sawfish, WindowManager::blackbox),
    nameOf);

}  // namespace
