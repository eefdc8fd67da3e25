// The key and pointer monitors against a real X server: a private Xvfb display with openbox,
// a test client of our own in its own process, and input made through XTEST.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/TestInput.h"
#include "e2e/X11TestClient.h"
#include "platform/desktop/x11/X11EventMonitors.h"
#include "platform/desktop/x11/X11Pointer.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace {

using platform::CGPoint;
using platform::Event;
using platform::EventType;
using platform::ModifierFlags;
using platform::X11Connection;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::TestInput;
using quillary::e2e::X11TestClient;
namespace Flag = platform::ModifierFlag;
namespace Mask = platform::EventMasks;
using namespace std::chrono_literals;

// Bounds a failing test only: the tests wait for events, never for time.
constexpr auto patience = quillary::e2e::patience;

// What the tests compare of an event: never printed, since key events are not printed.
struct Seen {
    EventType type;
    platform::KeyCode keyCode;
    ModifierFlags flags;
    std::optional<std::string> characters;
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const Event& event) {
    constexpr ModifierFlags held = Flag::shift | Flag::control | Flag::option | Flag::command;
    return {event.type, event.keyCode, event.modifierFlags & held, event.characters};
}

Seen modifierChange(platform::KeyCode keyCode, ModifierFlags flags) {
    return {EventType::flagsChanged, keyCode, flags, std::nullopt};
}

class X11EventMonitorsTest : public ::testing::Test {
protected:
    // One display per test process: ctest runs each test in a process of its own.
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        connection = X11Connection::open(display_->name());
        monitors = platform::makeX11EventMonitors(connection);
        pointer = platform::makeX11Pointer(connection);
        input = std::make_unique<TestInput>(display_->name());
        ASSERT_TRUE(monitors->observesDesktop());
    }

    // Delivers X events until the condition holds.
    bool pumpUntil(const std::function<bool()>& condition) {
        return quillary::e2e::dispatchUntil(*connection, condition, patience);
    }
    // Delivers every event the server sent until now.
    void pumpAll() {
        connection->roundTrip();
        connection->dispatchPending();
    }
    // A window of the test client, shown and listening for keys.
    xcb_window_t clientWindow(X11TestClient& client) {
        xcb_window_t window = client.openWindow("Typing");
        client.listenForKeys(window);
        EXPECT_TRUE(pumpUntil([&] { return input->isViewable(window); }));
        return window;
    }
    // Records the events of the mask that the global monitors see.
    platform::EventMonitorToken recordGlobal(platform::EventMask mask, std::vector<Seen>& into) {
        auto token =
            monitors->addGlobalMonitor(mask, [&into](const Event& e) { into.push_back(seen(e)); });
        EXPECT_TRUE(token);
        serverHasSelection();
        return token.value_or(platform::EventMonitorToken{});
    }
    // Input from the test's own connection may overtake a selection the monitors' connection
    // has sent but the server not yet processed.
    void serverHasSelection() { connection->roundTrip(); }
    // Gives the display's keyboard these layouts (its groups) and XKB options alone.
    static void setKeyboard(const std::string& layouts, const std::string& options = {}) {
        std::vector<std::string> arguments{"/usr/bin/setxkbmap", "-layout", layouts, "-option", ""};
        if (!options.empty()) arguments.insert(arguments.end(), {"-option", options});
        quillary::e2e::ChildProcess::Options environment;
        environment.environment = display_->environment();
        quillary::e2e::ChildProcess setxkbmap(arguments, environment);
        const std::optional<int> status = setxkbmap.wait(patience);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << layouts << " " << options;
    }

    // Gives the focus to a window of this process, whose key events go on to the monitors as
    // the toolkit hands them over (their key code, press or release, state and time), for
    // as long as the subscription lasts.
    platform::X11Subscription focusOwnWindow() {
        xcb_connection_t* xcb = connection->xcb();
        const xcb_window_t window = ownWindow = xcb_generate_id(xcb);
        const std::uint32_t keys = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(xcb, XCB_COPY_FROM_PARENT, window, connection->root(), 0, 0, 200, 100,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &keys);
        xcb_map_window(xcb, window);
        connection->flush();
        EXPECT_TRUE(pumpUntil([&] { return input->isViewable(window); }));
        input->focus(window);
        EXPECT_TRUE(pumpUntil([&] { return input->focused() == window; }));
        return connection->subscribe([this, window](const xcb_generic_event_t& event) {
            const std::uint8_t type = event.response_type & 0x7f;
            if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
            const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
            if (key.event != window) return;
            monitors->handleWindowKeyEvent(key.detail, type == XCB_KEY_PRESS, key.state, key.time);
        });
    }

    static std::unique_ptr<PrivateDisplay> display_;
    xcb_window_t ownWindow = XCB_NONE;
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<platform::X11EventMonitors> monitors;
    std::shared_ptr<platform::X11Pointer> pointer;
    std::unique_ptr<TestInput> input;
};

std::unique_ptr<PrivateDisplay> X11EventMonitorsTest::display_;

TEST_F(X11EventMonitorsTest, SeesTheChordAndEscapeTypedIntoAnotherClientWhichStillGetsThem) {
    X11TestClient client{*display_};
    xcb_window_t window = clientWindow(client);
    input->focus(window);
    ASSERT_TRUE(pumpUntil([&] { return input->focused() == window; }));

    std::vector<Seen> events;
    recordGlobal(Mask::keyDown | Mask::keyUp | Mask::flagsChanged, events);
    input->press(XKB_KEY_Control_L);
    input->press(XKB_KEY_Alt_L);
    input->press(XKB_KEY_Shift_L);
    input->release(XKB_KEY_Alt_L);
    input->release(XKB_KEY_Control_L);
    input->release(XKB_KEY_Shift_L);
    input->type(XKB_KEY_Escape);
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 8; }));

    const std::vector<Seen> expected{
        modifierChange(59, Flag::control),
        modifierChange(58, Flag::control | Flag::option),
        modifierChange(56, Flag::control | Flag::option | Flag::shift),
        modifierChange(58, Flag::control | Flag::shift),
        modifierChange(59, Flag::shift),
        modifierChange(56, 0),
        {EventType::keyDown, 53, 0, "\x1b"},
        {EventType::keyUp, 53, 0, "\x1b"},
    };
    EXPECT_TRUE(events == expected) << "the monitor saw other events than typed";
    auto counts = client.keyCounts(window);
    EXPECT_EQ(counts.presses, 4u);
    EXPECT_EQ(counts.releases, 4u);
}

TEST_F(X11EventMonitorsTest, KeepsSeeingKeysWhileAnotherClientHoldsTheKeyboard) {
    X11TestClient client{*display_};
    xcb_window_t window = clientWindow(client);
    client.grabKeyboard(window);

    std::vector<Seen> events;
    recordGlobal(Mask::keyDown | Mask::keyUp, events);
    input->type(XKB_KEY_a);
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));

    EXPECT_TRUE(events == (std::vector<Seen>{{EventType::keyDown, 0, 0, "a"},
                                             {EventType::keyUp, 0, 0, "a"}}));
    auto counts = client.keyCounts(window);
    EXPECT_EQ(counts.presses, 1u);
    EXPECT_EQ(counts.releases, 1u);
}

TEST_F(X11EventMonitorsTest, ModifiersHeldBeforeWatchingCountFromTheKeyboardState) {
    input->press(XKB_KEY_Shift_L);
    pumpAll();

    std::vector<Seen> events;
    recordGlobal(Mask::keyDown | Mask::flagsChanged, events);
    input->press(XKB_KEY_a);
    input->release(XKB_KEY_Shift_L);
    input->release(XKB_KEY_a);
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));

    EXPECT_TRUE(events == (std::vector<Seen>{{EventType::keyDown, 0, Flag::shift, "A"},
                                             modifierChange(56, 0)}));
}

TEST_F(X11EventMonitorsTest, PointerFollowsMotionUntilTheMonitorIsRemoved) {
    std::vector<CGPoint> first, second;
    auto token = monitors->addGlobalMonitor(
        Mask::mouseMoved, [&](const Event&) { first.push_back(pointer->location()); });
    ASSERT_TRUE(token);
    serverHasSelection();
    input->movePointer(321, 234);
    ASSERT_TRUE(pumpUntil([&] { return !first.empty() && first.back() == CGPoint{321, 234}; }));

    monitors->removeMonitor(*token);
    ASSERT_TRUE(monitors->addGlobalMonitor(
        Mask::mouseMoved, [&](const Event&) { second.push_back(pointer->location()); }));
    serverHasSelection();
    const std::size_t before = first.size();
    input->movePointer(400, 300);
    ASSERT_TRUE(pumpUntil([&] { return !second.empty() && second.back() == CGPoint{400, 300}; }));
    EXPECT_EQ(first.size(), before);
    EXPECT_EQ(pointer->location(), (CGPoint{400, 300}));
}

// Each button going down is seen as a press of its kind, the wheel's turns not at all; a press
// that the window manager answers by activating the window comes before the change of active
// window heard on the same connection.
TEST_F(X11EventMonitorsTest, ButtonPressesComeBeforeTheActivationsTheyBring) {
    X11TestClient client{*display_};
    const xcb_window_t first = client.openWindow("First");
    const xcb_window_t second = client.openWindow("Second");
    client.move(first, 20, 20);
    client.move(second, 500, 300);
    platform::X11Windows windows{*connection};
    // The window manager has taken in both, and activated the second, mapped last.
    ASSERT_TRUE(pumpUntil([&] {
        return input->isViewable(first) && input->isViewable(second) &&
               windows.activeWindow() == second;
    }));
    std::vector<std::string> heard;
    connection->selectEvents(connection->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_window_t active = second;
    auto subscription = connection->subscribe([&](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (change.atom != connection->ewmh()->_NET_ACTIVE_WINDOW) return;
        const xcb_window_t now = windows.activeWindow();
        if (now == active || now == XCB_NONE) return;
        active = now;
        heard.push_back(now == first ? "first active" : "second active");
    });
    ASSERT_TRUE(monitors->addGlobalMonitor(Mask::mouseDown, [&](const Event& event) {
        heard.push_back(event.type == EventType::leftMouseDown    ? "left"
                        : event.type == EventType::rightMouseDown ? "right"
                        : event.type == EventType::otherMouseDown ? "other"
                                                                  : "unexpected");
    }));
    serverHasSelection();

    input->scroll(100, 100, 2);
    input->scroll(100, 100, -2);
    // Each click once the window manager has answered the one before.
    input->click(100, 100, 1);
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 2; }));
    input->click(600, 400, 3);
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 4; }));
    input->click(600, 400, 2);
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 5; }));
    pumpAll();
    EXPECT_EQ(heard, (std::vector<std::string>{"left", "first active", "right", "second active",
                                               "other"}));
}

TEST_F(X11EventMonitorsTest, FocusInsideSendsEventsToTheLocalMonitorsOnly) {
    bool inside = true;
    monitors->setFocusTest([&] { return inside; });
    std::vector<Seen> global, local;
    recordGlobal(Mask::keyDown | Mask::mouseMoved, global);
    ASSERT_TRUE(monitors->addLocalMonitor(Mask::keyDown | Mask::mouseMoved,
                                          [&](const Event& e) -> std::optional<Event> {
                                              local.push_back(seen(e));
                                              return std::nullopt;
                                          }));
    serverHasSelection();

    // Focus inside: the desktop's copy of a key goes nowhere, the window's to the local
    // monitors, which may keep it from the window; pointer movements go to them too.
    input->type(XKB_KEY_a);
    input->movePointer(10, 20);
    ASSERT_TRUE(pumpUntil([&] { return !local.empty(); }));
    EXPECT_FALSE(monitors->handleWindowKeyEvent(input->key(XKB_KEY_a), true, 1 /* Shift */,
                                                XCB_CURRENT_TIME));

    // Focus outside: the desktop's keys go to the global monitors, the window's nowhere.
    inside = false;
    EXPECT_TRUE(monitors->handleWindowKeyEvent(input->key(XKB_KEY_a), true, 0, XCB_CURRENT_TIME));
    input->type(XKB_KEY_b);
    ASSERT_TRUE(pumpUntil([&] { return !global.empty(); }));

    EXPECT_TRUE(local == (std::vector<Seen>{{EventType::mouseMoved, 0, 0, std::nullopt},
                                            {EventType::keyDown, 0, Flag::shift, "A"}}));
    EXPECT_TRUE(global == (std::vector<Seen>{{EventType::keyDown, 11, 0, "b"}}));
}

// Keys are named by the layout the keyboard is switched to, whatever the place they report.
TEST_F(X11EventMonitorsTest, KeyLabelsFollowTheLayoutSetOnTheServer) {
    constexpr platform::KeyCode placeOfUsY = 16;
    EXPECT_EQ(monitors->keyLabel(placeOfUsY), "y");
    setKeyboard("de");
    EXPECT_TRUE(pumpUntil([&] { return monitors->keyLabel(placeOfUsY) == "z"; }))
        << monitors->keyLabel(placeOfUsY).value_or("nothing");
    // A Cyrillic layout first: the Latin one names the keys.
    setKeyboard("ru,us");
    EXPECT_TRUE(pumpUntil([&] { return monitors->keyLabel(placeOfUsY) == "y"; }))
        << monitors->keyLabel(placeOfUsY).value_or("nothing");
    setKeyboard("us");
}

// Where a layout toggle sits on two of the chord's keys, the second of them to go down switches
// the layout group (an XKB group action) instead of setting its modifier, so the server never
// holds that modifier: the key is held all the same, and the chord is seen in every order of
// its keys, with one layout or several, with either hand's keys, on the desktop and in a window
// of this process holding the focus, whose key events carry the server's state alone.
TEST_F(X11EventMonitorsTest, SeesTheChordInEveryOrderWhereTwoOfItsKeysToggleTheLayout) {
    struct Hand {
        const char* name;
        std::array<xkb_keysym_t, 3> keys;
    };
    const std::vector<Hand> hands{
        {"left", {XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L}},
        {"right", {XKB_KEY_Control_R, XKB_KEY_Alt_R, XKB_KEY_Shift_R}},
    };
    const std::vector<std::string> layouts{"us", "us,ru"};
    const std::vector<std::string> toggles{
        "grp:alt_shift_toggle",        "grp:alt_shift_toggle_bidir", "grp:ctrl_shift_toggle",
        "grp:ctrl_shift_toggle_bidir", "grp:ctrl_alt_toggle",        "grp:ctrl_alt_toggle_bidir",
    };
    const char* const names[] = {"Control", "Alt", "Shift"};
    constexpr ModifierFlags flags[] = {Flag::control, Flag::option, Flag::shift};

    std::vector<Seen> events;
    recordGlobal(Mask::flagsChanged, events);
    ASSERT_TRUE(monitors->addLocalMonitor(Mask::flagsChanged, [&](const Event& event) {
        events.push_back(seen(event));
        return std::optional<Event>(event);
    }));
    bool inside = false;
    monitors->setFocusTest([&] { return inside; });
    platform::X11Subscription ownWindowKeys;
    for (const char* place : {"desktop", "own window"}) {
        if (std::string(place) == "own window") {
            ownWindowKeys = focusOwnWindow();
            inside = true;
        }
        for (const std::string& layout : layouts) {
            for (const std::string& toggle : toggles) {
                ASSERT_NO_FATAL_FAILURE(setKeyboard(layout, toggle));
                for (const Hand& hand : hands) {
                    std::array<std::size_t, 3> order{0, 1, 2};
                    do {
                        // Each key goes down, then up in the same order: the first up leaves
                        // the other two held, which opens the panel again.
                        std::string pressed;
                        std::vector<ModifierFlags> expected, held;
                        ModifierFlags down = 0;
                        for (std::size_t key : order) {
                            pressed += std::string(" ") + names[key];
                            expected.push_back(down |= flags[key]);
                        }
                        for (std::size_t key : order) expected.push_back(down &= ~flags[key]);
                        SCOPED_TRACE(std::string(place) + " " + layout + " " + toggle + " " +
                                     hand.name + ":" + pressed);
                        events.clear();
                        for (std::size_t key : order) input->press(hand.keys[key]);
                        for (std::size_t key : order) input->release(hand.keys[key]);
                        ASSERT_TRUE(pumpUntil([&] { return events.size() >= expected.size(); }));
                        for (const Seen& event : events) held.push_back(event.flags);
                        EXPECT_EQ(held, expected) << "the flags after each key";
                    } while (std::next_permutation(order.begin(), order.end()));
                }
            }
        }
    }
    setKeyboard("us");
}

// A key seen going down in a window of ours whose release went to another window, the focus
// having left with it, holds nothing once the focus comes back: also the one that switched the
// layout group as it went down, which no state shows held or let go of.
TEST_F(X11EventMonitorsTest, KeysLetGoOfElsewhereHoldNothingOnceTheFocusComesBack) {
    ASSERT_NO_FATAL_FAILURE(setKeyboard("us,ru", "grp:alt_shift_toggle"));
    std::vector<Seen> events;
    ASSERT_TRUE(monitors->addLocalMonitor(Mask::flagsChanged, [&](const Event& event) {
        events.push_back(seen(event));
        return std::optional<Event>(event);
    }));
    bool inside = true;
    monitors->setFocusTest([&] { return inside; });
    X11TestClient client{*display_};
    const xcb_window_t elsewhere = clientWindow(client);
    const platform::X11Subscription ownWindowKeys = focusOwnWindow();

    input->press(XKB_KEY_Alt_L);
    input->press(XKB_KEY_Shift_L);
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events.back().flags, Flag::option | Flag::shift);
    input->focus(elsewhere);
    ASSERT_TRUE(pumpUntil([&] { return input->focused() == elsewhere; }));
    inside = false;
    input->release(XKB_KEY_Shift_L);
    input->release(XKB_KEY_Alt_L);
    ASSERT_TRUE(pumpUntil([&] { return client.keyCounts(elsewhere).releases >= 2; }));

    input->focus(ownWindow);
    ASSERT_TRUE(pumpUntil([&] { return input->focused() == ownWindow; }));
    inside = true;
    monitors->focusCameIn();
    events.clear();
    input->press(XKB_KEY_Control_L);
    input->release(XKB_KEY_Control_L);
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
    EXPECT_TRUE(events == (std::vector<Seen>{modifierChange(59, Flag::control),
                                             modifierChange(59, 0)}));
    setKeyboard("us");
}

// Another client's grab of the keyboard takes the keys' releases from the window of ours that
// holds the focus, and a grab shorter than the toolkit's wait tells it of no change of focus.
// Keys let go of during such a grab hold nothing after it: also the one that switched the
// layout group as it went down, which no state shows held or let go of. Control alone then
// reads Control alone, and Control with Alt does not read as the chord.
TEST_F(X11EventMonitorsTest, KeysLetGoOfDuringAnotherClientsGrabHoldNothingAfterIt) {
    struct Case {
        const char* name;
        const char* toggle;
        // Pressed in this order: the second switches the layout group as it goes down.
        std::array<xkb_keysym_t, 2> held;
    };
    const std::vector<Case> cases{
        {"Alt, Shift", "grp:alt_shift_toggle", {XKB_KEY_Alt_L, XKB_KEY_Shift_L}},
        {"Shift, Alt", "grp:alt_shift_toggle", {XKB_KEY_Shift_L, XKB_KEY_Alt_L}},
        {"Control, Shift", "grp:ctrl_shift_toggle", {XKB_KEY_Control_L, XKB_KEY_Shift_L}},
    };
    std::vector<Seen> events;
    // The desktop's keys are followed while a global monitor wants them, as in the program,
    // which watches for the chord there too.
    std::vector<Seen> desktop;
    recordGlobal(Mask::flagsChanged, desktop);
    ASSERT_TRUE(monitors->addLocalMonitor(Mask::flagsChanged, [&](const Event& event) {
        events.push_back(seen(event));
        return std::optional<Event>(event);
    }));
    monitors->setFocusTest([] { return true; });
    X11TestClient client{*display_};
    std::vector<xcb_window_t> grabbers;
    for (std::size_t i = 0; i < cases.size(); ++i) grabbers.push_back(clientWindow(client));
    const platform::X11Subscription ownWindowKeys = focusOwnWindow();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& test = cases[i];
        SCOPED_TRACE(std::string(test.toggle) + " " + test.name);
        ASSERT_NO_FATAL_FAILURE(setKeyboard("us,ru", test.toggle));
        // Each case starts afresh, whatever one before it left held.
        monitors->focusCameIn();
        events.clear();
        input->press(test.held[0]);
        input->press(test.held[1]);
        ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
        client.grabKeyboard(grabbers[i]);
        input->release(test.held[1]);
        input->release(test.held[0]);
        ASSERT_TRUE(pumpUntil([&] { return client.keyCounts(grabbers[i]).releases >= 2; }));
        // The grab ends with its window; the focus stayed in ours.
        client.destroy(grabbers[i]);
        ASSERT_EQ(input->focused(), ownWindow);

        events.clear();
        input->press(XKB_KEY_Control_L);
        input->release(XKB_KEY_Control_L);
        input->press(XKB_KEY_Control_L);
        input->press(XKB_KEY_Alt_L);
        input->release(XKB_KEY_Alt_L);
        input->release(XKB_KEY_Control_L);
        // A key still held makes no event going down again: the four of Control are awaited.
        ASSERT_TRUE(pumpUntil([&] {
            return std::count_if(events.begin(), events.end(),
                                 [](const Seen& event) { return event.keyCode == 59; }) >= 4;
        }));
        std::vector<ModifierFlags> held;
        for (const Seen& event : events) held.push_back(event.flags);
        EXPECT_EQ(held,
                  (std::vector<ModifierFlags>{Flag::control, 0, Flag::control,
                                              Flag::control | Flag::option, Flag::control, 0}))
            << "the flags after each key";
    }
    setKeyboard("us");
}

// A desktop's shortcut of a bare modifier (Control with any modifiers, grabbed on the root window,
// as one that finds the pointer) takes the keyboard from that key's press to its release: that is
// no program holding the keyboard, and the chord made with it counts in every order, Control
// first (its grab on while the others go down) or last (its grab beginning with the chord).
TEST_F(X11EventMonitorsTest, AShortcutsGrabOfOneOfTheChordsKeysIsNoHoldInAnyOrder) {
    X11TestClient client{*display_};
    const xcb_window_t window = clientWindow(client);
    input->focus(window);
    ASSERT_TRUE(pumpUntil([&] { return input->focused() == window; }));
    client.grabKey(input->key(XKB_KEY_Control_L));
    int taken = 0;
    const platform::Cancellable taking = monitors->observeKeyboardTaken([&] { ++taken; });
    constexpr ModifierFlags chord = Flag::control | Flag::option | Flag::shift;
    std::vector<bool> answers;
    ASSERT_TRUE(monitors->addGlobalMonitor(Mask::flagsChanged, [&](const Event& event) {
        // As the program asks: at the event that completes the chord.
        if ((event.modifierFlags & chord) == chord) {
            answers.push_back(monitors->keyboardHeldElsewhere());
        }
    }));
    serverHasSelection();

    const std::array<xkb_keysym_t, 3> keys{XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L};
    const char* const names[] = {"Control", "Alt", "Shift"};
    std::array<std::size_t, 3> order{0, 1, 2};
    do {
        std::string pressed;
        for (std::size_t key : order) pressed += std::string(" ") + names[key];
        SCOPED_TRACE(pressed);
        answers.clear();
        for (std::size_t key : order) input->press(keys[key]);
        ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
        EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 0)
            << "the shortcut's grab counted as a hold";
        for (std::size_t key : order) input->release(keys[key]);
        pumpAll();
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(taken, 0) << "a shortcut's grab was told as the keyboard's taking";
}

// Another client holds the keyboard (a locker on the root window, a prompt on its own window,
// focused or not): the monitors say so, and tell it as the grab begins where its focus events
// reach them, which they do not for a grab on the window that has the focus itself. Their own
// test grabs tell nothing.
TEST_F(X11EventMonitorsTest, AnotherClientsGrabHoldsTheKeyboardAndIsToldAsItBegins) {
    int taken = 0;
    const platform::Cancellable taking = monitors->observeKeyboardTaken([&] { ++taken; });
    std::vector<Seen> events;
    recordGlobal(Mask::flagsChanged, events);
    X11TestClient typing{*display_};
    const xcb_window_t typedInto = clientWindow(typing);

    enum class GrabWindow { root, unfocused, focused };
    struct Case {
        const char* name;
        GrabWindow on;
        bool told;
    };
    for (const Case& grab : {Case{"root window", GrabWindow::root, true},
                             Case{"a window without the focus", GrabWindow::unfocused, true},
                             Case{"the focused window", GrabWindow::focused, false}}) {
        SCOPED_TRACE(grab.name);
        X11TestClient holder{*display_};
        xcb_window_t grabWindow = connection->root();
        if (grab.on != GrabWindow::root) grabWindow = clientWindow(holder);
        const xcb_window_t focus = grab.on == GrabWindow::focused ? grabWindow : typedInto;
        input->focus(focus);
        ASSERT_TRUE(pumpUntil([&] { return input->focused() == focus; }));
        // The monitors follow the focus as it moves: a modifier's press and release, read
        // after the focus's change, has them follow it by then.
        events.clear();
        input->type(XKB_KEY_Shift_L);
        ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
        for (int asked = 0; asked < 3; ++asked) EXPECT_FALSE(monitors->keyboardHeldElsewhere());
        pumpAll();
        ASSERT_EQ(taken, 0) << "the monitors' own test grab was told";

        holder.grabKeyboard(grabWindow);
        if (grab.told) {
            EXPECT_TRUE(pumpUntil([&] { return taken == 1; })) << "not told";
        } else {
            pumpAll();
        }
        EXPECT_TRUE(monitors->keyboardHeldElsewhere());
        pumpAll();
        EXPECT_EQ(taken, grab.told ? 1 : 0);
        taken = 0;
    }
}

// The toolkit opens its menus with a grab on a connection of its own, which the server counts as
// another client's: a grab held there is this process's own. A menu opened while another program
// held the keyboard holds no grab, so the answer comes from the server, not from what is open.
TEST_F(X11EventMonitorsTest, OnlyAGrabTheToolkitsConnectionHoldsIsOurOwn) {
    const std::shared_ptr<X11Connection> toolkit = X11Connection::open(display_->name());
    ASSERT_TRUE(toolkit);
    monitors->setToolkitConnection(toolkit->xcb());
    X11TestClient typing{*display_};
    const xcb_window_t typedInto = clientWindow(typing);
    input->focus(typedInto);
    ASSERT_TRUE(pumpUntil([&] { return input->focused() == typedInto; }));
    EXPECT_FALSE(monitors->keyboardHeldElsewhere());

    {
        SCOPED_TRACE("held by the toolkit's connection");
        const platform::XcbPtr<xcb_grab_keyboard_reply_t> grabbed{xcb_grab_keyboard_reply(
            toolkit->xcb(),
            xcb_grab_keyboard(toolkit->xcb(), 0, toolkit->root(), XCB_CURRENT_TIME,
                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr)};
        ASSERT_TRUE(grabbed && grabbed->status == XCB_GRAB_STATUS_SUCCESS);
        EXPECT_FALSE(monitors->keyboardHeldElsewhere());
        xcb_ungrab_keyboard(toolkit->xcb(), XCB_CURRENT_TIME);
        toolkit->roundTrip();
    }
    {
        SCOPED_TRACE("held by another client, the toolkit's connection holding nothing");
        X11TestClient holder{*display_};
        holder.grabKeyboard(connection->root());
        EXPECT_TRUE(monitors->keyboardHeldElsewhere());
    }
}

// The test grab takes nothing: a key typed while it is asked for and answered reaches the window
// typed into, as if there had been no question.
TEST_F(X11EventMonitorsTest, TheTestGrabTakesNoKeyFromTheWindowTypedInto) {
    X11TestClient client{*display_};
    const xcb_window_t window = clientWindow(client);
    input->focus(window);
    ASSERT_TRUE(pumpUntil([&] { return input->focused() == window; }));
    constexpr unsigned taps = 50;
    const xcb_keycode_t t = input->key(XKB_KEY_t);
    unsigned sent = 1;
    std::vector<Seen> events;
    ASSERT_TRUE(monitors->addGlobalMonitor(Mask::keyDown | Mask::keyUp, [&](const Event& event) {
        events.push_back(seen(event));
        if (event.type != EventType::keyDown || sent == taps) return;
        // The next tap goes out just ahead of the test grab, and reaches the server while the
        // grab is asked for and answered.
        ++sent;
        input->sendKey(true, t);
        input->sendKey(false, t);
        input->flush();
        (void)monitors->keyboardHeldElsewhere();
    }));
    serverHasSelection();

    input->type(XKB_KEY_t);
    ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2 * taps; }));
    const auto counts = client.keyCounts(window);
    EXPECT_EQ(counts.presses, taps);
    EXPECT_EQ(counts.releases, taps);
}

}  // namespace
