/*
 * Drives a ModifierTracker through scripted steps (key presses and releases, server reports of
 * held flags, server times, and releases seen elsewhere) and checks the flags-changed event each
 * press or release returns. Each case runs on a fresh tracker. Server, time and elsewhere steps go
 * to confirm, passTime and releasedElsewhere and return nothing checked; they only change what
 * later presses and releases report. A second test checks that reset drops the tracked keys and
 * takes the flags it is given.
 */
#include "platform/desktop/x11/ModifierTracker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::EventType;
using platform::ModifierFlags;
using platform::ModifierTracker;
using platform::x11keys::ModifierKey;
namespace Flag = platform::ModifierFlag;

// Both shift keys carry Flag::shift, so cases can check that the flag stays while either one is
// held.
constexpr ModifierKey leftShift{56, Flag::shift};
constexpr ModifierKey rightShift{60, Flag::shift};
constexpr ModifierKey control{59, Flag::control};
constexpr ModifierKey option{58, Flag::option};
constexpr ModifierKey capsLock{57, Flag::capsLock};

// One step: a key going down or up, or the server's report of the held flags, or the server
// time of the keys that follow, or a key seen going up elsewhere at a server time; and the
// modifier-change event it must make (key code and flags), if any.
struct Step {
    // The kind decides which fields count: serverHeld only for server, serverTime only for time
    // and upElsewhere, expected and setsItsModifier only for down and up.
    enum Kind { down, up, server, time, upElsewhere } kind;
    ModifierKey key{};
    ModifierFlags serverHeld = 0;
    // Left empty, the press or release must return no event at all.
    std::optional<std::pair<platform::KeyCode, ModifierFlags>> expected = std::nullopt;
    bool setsItsModifier = false;
    std::uint32_t serverTime = 0;
};

Step down(ModifierKey key, ModifierFlags flags) {
    // Positional aggregate order is kind, key, serverHeld, expected, then setsItsModifier and
    // serverTime.
    return {Step::down, key, 0, {{key.keyCode, flags}}};
}
Step up(ModifierKey key, ModifierFlags flags) { return {Step::up, key, 0, {{key.keyCode, flags}}}; }
// A key known to set its modifier as it goes down.
Step downSetting(ModifierKey key, ModifierFlags flags) {
    return {Step::down, key, 0, {{key.keyCode, flags}}, true};
}
// Silent steps leave expected empty, so the loop asserts that no event comes.
Step silentDown(ModifierKey key) { return {Step::down, key}; }
Step silentUp(ModifierKey key) { return {Step::up, key}; }
Step server(ModifierFlags held) { return {Step::server, {}, held}; }
// The fields before serverTime are spelled out because aggregate initialisation is positional.
Step at(std::uint32_t time) { return {Step::time, {}, 0, std::nullopt, false, time}; }
Step upElsewhere(ModifierKey key, std::uint32_t time) {
    return {Step::upElsewhere, key, 0, std::nullopt, false, time};
}

struct Case {
    std::string name;
    std::vector<Step> steps;
};

TEST(ModifierTracker, MakesModifierChangesWithTheFlagsAfterEachChange) {
    // The flags of control, option and shift held at once.
    constexpr ModifierFlags chord = Flag::control | Flag::option | Flag::shift;
    // Each expected pair is the pressed or released key's code and every flag held after that
    // step; in the first case, option going up out of the chord leaves control and shift.
    const std::vector<Case> cases{
        {"chord down, then up in another order",
         {down(control, Flag::control), down(option, Flag::control | Flag::option),
          down(leftShift, chord), up(option, Flag::control | Flag::shift), up(control, Flag::shift),
          up(leftShift, 0)}},
        {"a key already down makes no second event",
         {down(control, Flag::control), silentDown(control), up(control, 0)}},
        {"both shift keys: the flag stays until the second goes up",
         {down(leftShift, Flag::shift), down(rightShift, Flag::shift), up(leftShift, Flag::shift),
          up(rightShift, 0)}},
        {"a key going up that was never seen down still reports", {up(control, 0)}},
        {"caps lock toggles when it goes down and is silent going up",
         {down(capsLock, Flag::capsLock), silentUp(capsLock), down(capsLock, 0)}},
        {"a flag the server held before any key counts until a key of it goes up",
         {server(Flag::shift), down(control, Flag::control | Flag::shift),
          up(rightShift, Flag::control), up(control, 0)}},
        {"a key the server showed holding its flag counts as up once the server lets go of it",
         {down(control, Flag::control), server(Flag::control), server(0),
          down(control, Flag::control)}},
        {"a key that set its modifier going down counts as up once the server lacks the flag",
         {downSetting(option, Flag::option), server(0), down(control, Flag::control)}},
        {"a key that switches the layout group instead of setting its flag stays held",
         {down(option, Flag::option), down(leftShift, Flag::option | Flag::shift),
          server(Flag::option), down(control, chord), server(Flag::option | Flag::control),
          up(leftShift, Flag::option | Flag::control), up(option, Flag::control),
          server(Flag::control), up(control, 0)}},
        {"the server holding a flag shows nothing of a second key of that flag",
         {down(leftShift, Flag::shift), server(Flag::shift), down(rightShift, Flag::shift),
          server(Flag::shift), up(leftShift, Flag::shift), server(0),
          down(control, Flag::shift | Flag::control)}},
        {"server reports arriving late change nothing",
         {down(control, Flag::control), down(leftShift, Flag::control | Flag::shift),
          server(Flag::control), server(Flag::control | Flag::shift), up(leftShift, Flag::control),
          server(Flag::control), up(control, 0), server(0)}},
        {"server reports arriving early change nothing",
         {server(Flag::control), down(control, Flag::control), server(0), up(control, 0)}},
        // Keys seen elsewhere (the desktop's) come in their own order among these.
        {"a key that went up elsewhere is up from the first key at or after that time",
         {at(10), down(option, Flag::option), at(11), down(leftShift, Flag::option | Flag::shift),
          upElsewhere(leftShift, 20), at(19), down(control, chord), at(20),
          up(control, Flag::option)}},
        {"a release elsewhere from before the key went down here ended an earlier press",
         {at(10), down(leftShift, Flag::shift), upElsewhere(leftShift, 9), at(30),
          down(control, Flag::shift | Flag::control)}},
        {"a key that went up elsewhere goes down anew",
         {at(10), down(leftShift, Flag::shift), upElsewhere(leftShift, 12), at(15),
          down(leftShift, Flag::shift)}},
        {"the server's clock wraps around",
         {at(0xFFFFFFF0), down(leftShift, Flag::shift), upElsewhere(leftShift, 2), at(5),
          down(control, Flag::control)}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh tracker per case keeps held keys and server state from leaking between cases.
        ModifierTracker tracker;
        for (std::size_t i = 0; i < test.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = test.steps[i];
            if (step.kind == Step::server) {
                tracker.confirm(step.serverHeld, false);
                continue;
            }
            if (step.kind == Step::time) {
                // Times are compared as they follow one another, so in the wrapping case a release
                // at 2 comes after a press at 0xFFFFFFF0, and control's press at 5 reports no
                // shift.
                tracker.passTime(step.serverTime);
                continue;
            }
            if (step.kind == Step::upElsewhere) {
                tracker.releasedElsewhere(step.key, step.serverTime);
                continue;
            }
            // Only presses take setsItsModifier; a release is told the key alone.
            auto event =
                step.kind == Step::down ? tracker.press(step.key, step.setsItsModifier)
                                        : tracker.release(step.key);
            // ASSERT stops the step when exactly one side is empty, so the lines below never read
            // an absent expected value.
            ASSERT_EQ(event.has_value(), step.expected.has_value());
            if (!event) continue;
            EXPECT_EQ(event->type, EventType::flagsChanged);
            EXPECT_EQ(event->keyCode, step.expected->first);
            EXPECT_EQ(event->modifierFlags, step.expected->second);
            // A modifier change carries no characters.
            EXPECT_FALSE(event->characters);
        }
    }
}

TEST(ModifierTracker, ResetForgetsTheKeysAndTakesTheServersState) {
    ModifierTracker tracker;
    // The returned events are ignored; these presses only leave control and option held before the
    // reset.
    tracker.press(control);
    tracker.press(option);
    // With true the flags gain capsLock beside the given shift, and the two held keys no longer
    // count.
    tracker.reset(Flag::shift, true);
    EXPECT_EQ(tracker.flags(), Flag::shift | Flag::capsLock);
    // Had reset kept control, this second press would be silent, as the case of a key already down
    // shows.
    EXPECT_TRUE(tracker.press(control)) << "a key forgotten goes down anew";
}

}  // namespace
