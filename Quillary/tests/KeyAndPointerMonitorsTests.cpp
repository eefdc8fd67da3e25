#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Quillary/KeyAndPointerMonitors.h"
#include "Quillary/Preferences.h"
#include "Quillary/fake/FakeWindow.h"

namespace quillary {
namespace {

using platform::Event;
using platform::EventType;
using platform::ModifierFlags;
using Target = platform::FakeEventMonitors::Target;
namespace flag = platform::ModifierFlag;
namespace key = platform::KeyCodes;

// The root coordinator as the monitors see it: a panel of 200 by 100 points.
class PanelHost final : public KeyAndPointerMonitors::Host {
public:
    explicit PanelHost(std::shared_ptr<platform::Pointer> pointer) : pointer_(std::move(pointer)) {}

    std::shared_ptr<FakeWindow> panel =
        std::make_shared<FakeWindow>("Quillary", platform::CGRect{{0, 0}, {200, 100}});
    std::shared_ptr<FakeWindowController> controller =
        std::make_shared<FakeWindowController>(panel);
    int positionCount = 0;
    // Listings, as the panel's list would make them; whether changes wait for one.
    int refreshCount = 0;
    bool changesPending = false;
    // The calls, as "refresh", "refresh if changed" and "position", in order.
    std::vector<std::string> calls;

    std::shared_ptr<WindowController> mainWindowController() const override { return controller; }
    void refreshList() override {
        calls.push_back("refresh");
        ++refreshCount;
        changesPending = false;
    }
    void refreshListIfChanged() override {
        calls.push_back("refresh if changed");
        if (changesPending) refreshList();
    }
    bool selectAppIfNone() override { return false; }
    void positionAtMouse() override {
        calls.push_back("position");
        ++positionCount;
        const auto at = pointer_->location();
        const auto size = panel->frame().size;
        panel->setFrameOrigin({at.x - size.width * 0.5, at.y - size.height * 0.5});
    }

private:
    std::shared_ptr<platform::Pointer> pointer_;
};

class MonitorsTest : public testing::ServicesTest {
protected:
    void SetUp() override {
        self = fake.workspace->launch(1, "com.tessaly.wendor.Quillary");
        other = fake.workspace->launch(2, "com.example.editor");
        fake.workspace->setCurrentApplication(self);
        fake.workspace->setFrontmostApplication(self);
        preferences::installDefaultShortcut(*defaults);
    }

    // Flags held after each change, as the desktop reports them.
    void modifier(platform::KeyCode code, bool down, Target target = Target::otherApplication) {
        const ModifierFlags bit = flagOf(code);
        held = down ? (held | bit) : (held & ~bit);
        fake.events->post(
            Event{.type = EventType::flagsChanged, .keyCode = code, .modifierFlags = held}, target);
    }
    static ModifierFlags flagOf(platform::KeyCode code) {
        switch (code) {
            case key::control:
            case key::rightControl:
                return flag::control;
            case key::option:
            case key::rightOption:
                return flag::option;
            case key::shift:
            case key::rightShift:
                return flag::shift;
            default:
                return flag::command;
        }
    }
    void keyUp(platform::KeyCode code, ModifierFlags flags,
               Target target = Target::otherApplication) {
        fake.events->post(Event{.type = EventType::keyUp, .keyCode = code, .modifierFlags = flags},
                          target);
    }
    void showPanel() { host->controller->showWindow(); }
    // Control, Option and Shift pressed, then released, in another application.
    void chord() {
        for (bool down : {true, false}) {
            for (platform::KeyCode code : {key::control, key::option, key::shift}) {
                modifier(code, down);
            }
        }
    }

    std::shared_ptr<platform::FakeRunningApplication> self;
    std::shared_ptr<platform::FakeRunningApplication> other;
    std::shared_ptr<PanelHost> host = std::make_shared<PanelHost>(fake.events);
    // Every pointer check is one job of the main queue: the wait before it ends at once.
    static platform::Task<void> noWait(std::chrono::milliseconds) { co_return; }
    KeyAndPointerMonitors monitors{fake.events, fake.events, fake.workspace,
                                   defaults,    mainQueue,   noWait};
    ModifierFlags held = 0;
};

TEST_F(MonitorsTest, ChordOfControlOptionShift) {
    // "+C" presses control, "-C" releases it; C, O, S, M are control, option, shift and command,
    // lower case the right-hand key. The steps at which the panel is shown, counted from 0.
    struct Case {
        std::string steps;
        std::vector<std::size_t> matching;
    };
    const std::vector<Case> cases{
        {"+C +O +S -C -O -S", {2, 3}},  // releasing the first matches again, the second not
        {"+S +C +O -O -C -S", {2, 3}},
        {"+O +S +C -S -C -O", {2, 3}},
        {"+o +s +c -s -o -c", {2, 3}},  // right-hand keys count the same
        // Releasing a key counts its flag: letting go of command still shows four flags.
        {"+M +C +O +S -M -S", {5}},
        {"+C +O -C +S", {}},
    };
    const std::map<char, platform::KeyCode> keys{{'C', key::control},      {'O', key::option},
                                                 {'S', key::shift},        {'M', key::command},
                                                 {'c', key::rightControl}, {'o', key::rightOption},
                                                 {'s', key::rightShift}};
    monitors.installKeyMonitors(host);
    for (const auto& c : cases) {
        held = 0;
        std::vector<std::size_t> matched;
        for (std::size_t i = 0; i * 3 < c.steps.size(); ++i) {
            const int before = host->positionCount;
            modifier(keys.at(c.steps[i * 3 + 1]), c.steps[i * 3] == '+');
            if (host->positionCount != before) matched.push_back(i);
        }
        EXPECT_EQ(matched, c.matching) << c.steps;
    }
}

TEST_F(MonitorsTest, AMatchShowsThePanelOpaqueAtThePointerAndInstallsPointerMonitorsOnce) {
    monitors.installKeyMonitors(host);
    fake.events->setLocation({500, 400});
    host->panel->setAlphaValue(0.3);
    modifier(key::control, true, Target::thisApplication);
    modifier(key::option, true, Target::thisApplication);
    modifier(key::shift, true, Target::thisApplication);  // local monitors match as well

    EXPECT_TRUE(host->panel->isVisible());
    EXPECT_EQ(host->panel->alphaValue(), 1.0);
    EXPECT_EQ(host->panel->frame().origin, (platform::CGPoint{400, 350}));
    EXPECT_EQ(monitors.pointerMonitors().size(), 2u);

    // Matching again while visible moves it to the pointer; the pointer monitors stay two.
    fake.events->setLocation({10, 20});
    modifier(key::shift, false);
    EXPECT_EQ(host->panel->frame().origin, (platform::CGPoint{-90, -30}));
    EXPECT_EQ(host->controller->showCount, 2);
    EXPECT_EQ(fake.events->installedCount(KeyAndPointerMonitors::pointerEvents, true), 1u);
    EXPECT_EQ(fake.events->installedCount(KeyAndPointerMonitors::pointerEvents, false), 1u);
}

// The list is read as the chord's last key but one goes down, so that the last key only has
// the changes come since to take in; a panel shown already follows by itself.
TEST_F(MonitorsTest, TheListIsReadOnceBeforeThePanelShows) {
    struct Case {
        std::string steps;
        bool changesComeMeanwhile;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"+C +O +S", false, {"refresh", "refresh if changed", "position"}},
        {"+C +O +S", true, {"refresh", "refresh if changed", "refresh", "position"}},
        {"+S +C +O", false, {"refresh", "refresh if changed", "position"}},
        // Released and pressed again: read anew, once.
        {"+C +O -O +O +S", false, {"refresh", "refresh", "refresh if changed", "position"}},
        // Another key between: the reading is not trusted.
        {"+C +O K +S", false, {"refresh", "refresh", "position"}},
        // Another modifier held: nothing read before the chord.
        {"+M +C +O -M +S", false, {"refresh", "position"}},
    };
    monitors.installKeyMonitors(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        host->panel->close();
        host->calls.clear();
        held = 0;
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            const char sign = step[0];
            const char name = step.size() > 1 ? step[1] : ' ';
            // Before the last step.
            if (steps.eof() && c.changesComeMeanwhile) host->changesPending = true;
            if (sign == 'K') {
                fake.events->post(Event{.type = EventType::keyDown, .keyCode = 40, .modifierFlags = held},
                                  Target::otherApplication);
                continue;
            }
            const platform::KeyCode code = name == 'C'   ? key::control
                                           : name == 'O' ? key::option
                                           : name == 'S' ? key::shift
                                                         : key::command;
            modifier(code, sign == '+');
        }
        EXPECT_EQ(host->calls, c.calls);
        for (platform::KeyCode code : {key::control, key::option, key::shift, key::command}) {
            if (held & flagOf(code)) modifier(code, false);
        }
    }

    // Shown already, the panel is not listed anew by the chord, or as it is let go.
    showPanel();
    host->calls.clear();
    for (platform::KeyCode code : {key::control, key::option, key::shift}) modifier(code, true);
    for (platform::KeyCode code : {key::control, key::option, key::shift}) modifier(code, false);
    EXPECT_EQ(host->calls, (std::vector<std::string>{"position", "position"}));
}

TEST_F(MonitorsTest, NoChordMatchesWhileAPauseIsHeld) {
    monitors.installKeyMonitors(host);
    auto chord = [&] {
        for (auto code : {key::control, key::option, key::shift}) modifier(code, true);
        for (auto code : {key::control, key::option, key::shift}) modifier(code, false);
    };
    platform::Cancellable first = monitors.pauseShortcutMatching();
    platform::Cancellable second = monitors.pauseShortcutMatching();
    chord();
    first.cancel();
    chord();  // one pause is still held
    EXPECT_FALSE(host->panel->isVisible());
    showPanel();
    keyUp(key::escape, 0);  // Escape still closes
    EXPECT_FALSE(host->panel->isVisible());

    second.cancel();
    EXPECT_FALSE(monitors.isShortcutMatchingPaused());
    chord();
    EXPECT_TRUE(host->panel->isVisible());
}

TEST_F(MonitorsTest, KeyDownsMatchOnlyKeyShortcutsWithTheirCharacters) {
    monitors.installKeyMonitors(host);
    auto keyDown = [&](platform::KeyCode code, ModifierFlags flags, const char* characters) {
        fake.events->post(Event{.type = EventType::keyDown,
                                .keyCode = code,
                                .modifierFlags = flags,
                                .characters = characters,
                                .charactersIgnoringModifiers = characters},
                          Target::otherApplication);
    };
    // The stored chord has no key: no key-down matches it, whatever is held.
    for (platform::KeyCode code : {platform::KeyCode{0}, key::escape, key::space}) {
        keyDown(code, flag::control | flag::option | flag::shift, "a");
    }
    EXPECT_EQ(host->positionCount, 0);

    defaults->setValue(SelfCodable(40, flag::command, "k", "k"), preferences::activationShortcut());
    keyDown(40, flag::command, "\u043B");  // the same key under another layout
    EXPECT_EQ(host->positionCount, 0);
    keyDown(40, flag::command | flag::capsLock, "k");
    EXPECT_EQ(host->positionCount, 1);

    // Without a stored shortcut nothing matches.
    defaults->removeValue(preferences::activationShortcut());
    keyDown(40, flag::command, "k");
    EXPECT_EQ(host->positionCount, 1);
}

TEST_F(MonitorsTest, EscapeClosesThePanelUnlessAllFiveModifiersAreHeld) {
    monitors.installKeyMonitors(host);
    const ModifierFlags five[] = {flag::shift, flag::control, flag::option, flag::command,
                                  flag::function};
    for (unsigned subset = 0; subset < 32; ++subset) {
        ModifierFlags flags = flag::capsLock;
        for (unsigned bit = 0; bit < 5; ++bit) {
            if (subset & (1u << bit)) flags |= five[bit];
        }
        showPanel();
        keyUp(key::escape, flags, subset % 2 ? Target::thisApplication : Target::otherApplication);
        EXPECT_EQ(host->panel->isVisible(), subset == 31) << std::hex << flags;
    }
    showPanel();
    keyUp(key::returnKey, 0);
    EXPECT_TRUE(host->panel->isVisible());
}

TEST_F(MonitorsTest, AnotherFrontmostApplicationClosesThePanel) {
    // The current frontmost application comes at once: this one, so the panel stays.
    showPanel();
    monitors.installKeyMonitors(host);
    EXPECT_TRUE(host->panel->isVisible());
    fake.workspace->setFrontmostApplication(other);
    EXPECT_FALSE(host->panel->isVisible());

    showPanel();
    fake.workspace->setFrontmostApplication(self);
    EXPECT_TRUE(host->panel->isVisible());
    fake.workspace->setFrontmostApplication(other);
    EXPECT_FALSE(host->panel->isVisible());

    // At launch, with another application in front.
    fake.workspace->setFrontmostApplication(other);
    KeyAndPointerMonitors atLaunch{fake.events, fake.events, fake.workspace, defaults, mainQueue};
    showPanel();
    atLaunch.installKeyMonitors(host);
    EXPECT_FALSE(host->panel->isVisible());
}

// Where the focus follows the pointer, leaving the panel over another program's window makes
// that program frontmost: the panel fades on. Brought to the front after a key or a button
// went down, it closes the panel as before. The focus left for the desktop brings no
// application forward, wherever the pointer is: where the window manager gives it as the
// pointer crossed onto the desktop just before the chord, the change may come after the panel
// showed under the pointer.
TEST_F(MonitorsTest, AnApplicationMadeFrontmostByThePointerLeavingLeavesThePanelFading) {
    struct Case {
        std::string name;
        // Steps after the chord, the pointer on the panel at (100, 50): "out" moves the pointer
        // 40 points to the right of the panel, "in" back onto it, "warp" 40 points out without
        // an event; "key" and "button" go down; "release" lets go of the chord, shift first.
        // Then another application comes to the front, or none where `toNone`.
        std::vector<std::string> steps;
        bool stays;
        bool toNone = false;
    };
    const std::vector<Case> cases{
        {"the pointer leaves", {"out"}, true},
        {"moved by a program", {"warp"}, true},
        {"the chord let go of first", {"release", "out"}, true},
        {"a key on the panel before", {"key", "out"}, true},
        {"a click on the panel before", {"button", "out"}, true},
        {"the pointer on the panel", {}, false},
        {"back on the panel", {"out", "in"}, false},
        {"a key outside", {"out", "key"}, false},
        {"a click outside", {"out", "button"}, false},
        {"a click after a warp", {"warp", "button"}, false},
        {"the desktop, the pointer on the panel", {}, true, true},
        {"the desktop, the pointer gone", {"out"}, true, true},
        {"the desktop after a key on the panel", {"key"}, false, true},
        {"the desktop after a click outside", {"out", "button"}, false, true},
    };
    monitors.installKeyMonitors(host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.workspace->setFrontmostApplication(c.toNone ? other : nullptr);
        host->panel->close();
        held = 0;
        fake.events->setLocation({100, 50});
        for (platform::KeyCode code : {key::control, key::option, key::shift}) modifier(code, true);
        ASSERT_TRUE(host->panel->isVisible());
        const platform::CGRect frame = host->panel->frame();
        const platform::CGPoint outside{frame.maxX() + 40, frame.midY()};
        for (const std::string& step : c.steps) {
            if (step == "out") fake.events->movePointer(outside);
            if (step == "in") fake.events->movePointer({frame.midX(), frame.midY()});
            if (step == "warp") fake.events->setLocation(outside);
            if (step == "key") {
                fake.events->post(Event{.type = EventType::keyDown, .keyCode = 40},
                                  Target::otherApplication);
            }
            if (step == "button") {
                fake.events->post(Event{.type = EventType::leftMouseDown},
                                  Target::otherApplication);
            }
            if (step == "release") {
                for (platform::KeyCode code : {key::shift, key::option, key::control}) {
                    modifier(code, false);
                }
            }
        }
        fake.workspace->setFrontmostApplication(c.toNone ? nullptr : other);
        EXPECT_EQ(host->panel->isVisible(), c.stays);
        if (c.stays) {
            const bool onThePanel = c.steps.empty() || c.steps.back() == "in";
            EXPECT_DOUBLE_EQ(host->panel->alphaValue(), onThePanel ? 1.0 : 0.84);
        }
        for (platform::KeyCode code : {key::control, key::option, key::shift}) {
            if (held & flagOf(code)) modifier(code, false);
        }
    }
}

// Kept over an application that only the pointer made frontmost, the panel closes at a click
// outside it, which would have brought that application forward; not at a click on it, nor at
// a key, nor once the pointer has made the application frontmost at its showing front again.
TEST_F(MonitorsTest, AClickOutsideClosesThePanelKeptForAnApplicationThePointerMadeFrontmost) {
    const auto third = fake.workspace->launch(3, "com.example.viewer");
    monitors.installKeyMonitors(host);
    fake.events->setLocation({100, 50});
    fake.workspace->setFrontmostApplication(third);
    chord();
    ASSERT_TRUE(host->panel->isVisible());
    const platform::CGRect frame = host->panel->frame();
    const auto press = [&](EventType type, Target target = Target::otherApplication) {
        fake.events->post(Event{.type = type}, target);
    };

    // Back to the application in front as the panel showed: a click changes nothing.
    fake.events->movePointer({frame.maxX() + 40, frame.midY()});
    fake.workspace->setFrontmostApplication(other);
    fake.workspace->setFrontmostApplication(third);
    press(EventType::leftMouseDown);
    EXPECT_TRUE(host->panel->isVisible());
    fake.events->movePointer({frame.midX(), frame.midY()});
    fake.events->movePointer({frame.maxX() + 40, frame.midY()});

    // Another one: keys and clicks on the panel (come back to it without an event) leave it.
    fake.workspace->setFrontmostApplication(other);
    ASSERT_TRUE(host->panel->isVisible());
    fake.events->post(Event{.type = EventType::keyDown, .keyCode = 40}, Target::otherApplication);
    EXPECT_TRUE(host->panel->isVisible());
    fake.events->setLocation({frame.midX(), frame.midY()});
    press(EventType::leftMouseDown, Target::thisApplication);
    EXPECT_TRUE(host->panel->isVisible());
    EXPECT_EQ(host->panel->alphaValue(), 1.0);
    // A click of any button outside closes it.
    fake.events->movePointer({frame.midX(), frame.maxY() + 40});
    press(EventType::otherMouseDown);
    EXPECT_FALSE(host->panel->isVisible());
}

// While another program holds the keyboard (a locked screen), the chord shows nothing and a
// panel showing as it takes the keyboard closes; once it lets go, nothing shows again until the
// chord is typed.
TEST_F(MonitorsTest, NothingShowsWhileAnotherProgramHoldsTheKeyboard) {
    monitors.installKeyMonitors(host);
    chord();
    ASSERT_TRUE(host->panel->isVisible());
    fake.events->takeKeyboard();
    EXPECT_FALSE(host->panel->isVisible()) << "still shown over the lock";

    const int shown = host->controller->showCount;
    chord();
    monitors.showPanel(host);  // as a second start of the program asks
    EXPECT_FALSE(host->panel->isVisible());
    EXPECT_EQ(host->controller->showCount, shown);

    fake.events->releaseKeyboard();
    EXPECT_FALSE(host->panel->isVisible());
    chord();
    EXPECT_TRUE(host->panel->isVisible());
}

TEST_F(MonitorsTest, KeyMonitorsAreInstalledOnceAndRemovedWithoutTheSubscription) {
    fake.events->failInstallations(1);
    monitors.installKeyMonitors(host);
    monitors.installKeyMonitors(host);
    ASSERT_EQ(monitors.keyMonitors().size(), 4u);
    EXPECT_FALSE(monitors.keyMonitors()[0]);
    EXPECT_EQ(fake.events->installedCount(), 3u);
    EXPECT_EQ(monitors.monitorSubscriptionCount(), 1u);

    monitors.removeKeyMonitors();
    EXPECT_EQ(fake.events->installedCount(), 0u);
    EXPECT_EQ(fake.workspace->frontmostObserverCount(), 1u);
    monitors.installKeyMonitors(host);
    EXPECT_EQ(monitors.monitorSubscriptionCount(), 2u);
}

TEST_F(MonitorsTest, HandlersDoNothingOnceTheHostIsGone) {
    monitors.installKeyMonitors(host);
    monitors.installPointerMonitors(host);
    auto panel = host->panel;
    panel->makeKeyAndOrderFront();
    host.reset();
    keyUp(key::escape, 0);
    fake.events->movePointer({1000, 1000});
    fake.workspace->setFrontmostApplication(other);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->alphaValue(), 1.0);
}

TEST_F(MonitorsTest, ThePanelFadesWithThePointersDistanceAndClosesAt250Points) {
    struct Case {
        platform::CGPoint pointer;
        double alpha;
    };
    // Frame from (0, 0) to (200, 100).
    const std::vector<Case> cases{
        {{200, 50}, 1.0},      // on the right edge, which lies outside: distance 0
        {{325, 50}, 0.5},      // 125 points to the right
        {{-125, 50}, 0.5},     // 125 points to the left
        {{275, 200}, 0.5},     // beyond the corner: (75, 100) from (200, 100)
        {{100, -62.5}, 0.75},  // below
        {{50, 50}, 1.0},       // inside, in one move from outside: opaque again
        {{100, -62.5}, 0.75},  // below again
        {{0, 0}, 1.0},         // on the origin, which lies inside: opaque
    };
    showPanel();
    monitors.installPointerMonitors(host);
    monitors.installPointerMonitors(host);
    EXPECT_EQ(fake.events->installedCount(), 2u);
    for (const auto& c : cases) {
        fake.events->movePointer(c.pointer);
        EXPECT_DOUBLE_EQ(host->panel->alphaValue(), c.alpha) << c.pointer.x << ", " << c.pointer.y;
    }
    EXPECT_TRUE(host->panel->isVisible());

    fake.events->movePointer({450, 50}, Target::thisApplication);
    EXPECT_EQ(host->panel->alphaValue(), 0.0);
    EXPECT_FALSE(host->panel->isVisible());
    EXPECT_TRUE(monitors.pointerMonitors().empty());
    EXPECT_EQ(fake.events->installedCount(), 0u);
}

TEST_F(MonitorsTest, FarBeyondTheRangeTheAlphaStopsAtZero) {
    showPanel();
    monitors.installPointerMonitors(host);
    fake.events->movePointer({1e308, 1e308});
    EXPECT_EQ(host->panel->alphaValue(), 0.0);
    EXPECT_FALSE(host->panel->isVisible());
}

TEST_F(MonitorsTest, WhileThePanelShowsAPointerMovedWithoutEventIsFollowed) {
    monitors.installKeyMonitors(host);
    fake.events->setLocation({100, 50});
    chord();
    ASSERT_TRUE(host->panel->isVisible());
    ASSERT_TRUE(monitors.followsPointer());

    // Where the pointer is not moved, a check changes nothing; moved by a program (no event),
    // the next check fades the panel, and one far enough closes it and ends the checks.
    host->panel->setAlphaValue(1.0);
    ASSERT_TRUE(mainQueue.runOne());
    EXPECT_EQ(host->panel->alphaValue(), 1.0);
    fake.events->setLocation({325, 50});
    ASSERT_TRUE(mainQueue.runOne());
    EXPECT_DOUBLE_EQ(host->panel->alphaValue(), 0.5);
    fake.events->setLocation({2000, 50});
    ASSERT_TRUE(mainQueue.runOne());
    EXPECT_FALSE(host->panel->isVisible());
    EXPECT_TRUE(monitors.pointerMonitors().empty());
    EXPECT_FALSE(monitors.followsPointer());
    EXPECT_EQ(mainQueue.runUntilIdle(), 0u);

    // Hidden otherwise (Escape), the panel is no longer looked after: nothing is asked while
    // it is away. The next chord starts the checks again.
    fake.events->setLocation({100, 50});
    chord();
    ASSERT_TRUE(monitors.followsPointer());
    keyUp(key::escape, 0);
    ASSERT_FALSE(host->panel->isVisible());
    EXPECT_EQ(mainQueue.runUntilIdle(), 1u);
    EXPECT_FALSE(monitors.followsPointer());
    chord();
    EXPECT_TRUE(monitors.followsPointer());
}

}  // namespace
}  // namespace quillary
