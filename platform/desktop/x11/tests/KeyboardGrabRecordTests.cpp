#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/x11/KeyboardGrabRecord.h"

namespace platform {
namespace {

// What the record makes of events as the server sends them: "+C@5" a modifier (C) going down at
// time 5, "-C@7" going up, "+t@5" a key that is no modifier, "G@5" a focus event of mode Grab at
// time 5, "U" one of mode Ungrab, "F" the keyboard found free.
struct Case {
    const char* events;
    bool seesGrab;
    bool heldForShortcut;
    bool outlivedItsKey;
};

KeyboardGrabRecord recordOf(const std::string& events) {
    KeyboardGrabRecord record;
    std::istringstream in(events);
    for (std::string event; in >> event;) {
        const std::size_t at = event.find('@');
        const std::uint32_t time = at == std::string::npos ? 0 : std::stoul(event.substr(at + 1));
        switch (event[0]) {
            case '+':
            case '-': {
                const char key = event[1];
                const bool isModifier = key >= 'A' && key <= 'Z';
                record.noteKey(static_cast<std::uint32_t>(key), event[0] == '+', time, isModifier);
                break;
            }
            case 'G':
                record.noteGrab(time);
                break;
            case 'U':
                record.noteUngrab();
                break;
            case 'F':
                record.forget();
                break;
        }
    }
    return record;
}

TEST(KeyboardGrabRecordTest, TellsAShortcutsGrabFromAProgramsHold) {
    const std::vector<Case> cases{
        {"", false, false, false},
        // A desktop's grab of Control: right behind its press, at its time, until its release.
        {"+C@5 G@5", true, true, false},
        {"+A@3 +S@4 +C@5 G@5 G@5", true, true, false},  // two windows told of one grab
        {"+C@5 G@5 +A@6 +S@7", true, true, false},       // the chord's other keys come on
        {"+C@5 G@5 -C@8 U", false, false, false},
        // Its key went up and the grab goes on: a program holds the keyboard now.
        {"+C@5 G@5 -C@8", true, false, true},
        // A grab at a time of its own, or after another event, is a program's.
        {"+C@5 G@9", true, false, false},
        {"+C@5 -C@5 G@5", true, false, false},
        {"G@5", true, false, false},
        // A key that is no modifier begins no shortcut's grab here.
        {"+t@5 G@5", true, false, false},
        // Another key going up leaves the shortcut's grab on.
        {"+C@5 G@5 +A@6 -A@7", true, true, false},
        // A grab that moves to another window, at a later time, is a program's.
        {"+C@5 G@5 G@9", true, false, false},
        // A grab whose end went unseen is forgotten once the keyboard is found free.
        {"G@5 F", false, false, false},
        {"+C@5 G@5 U +A@6 G@9", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        const KeyboardGrabRecord record = recordOf(c.events);
        EXPECT_EQ(record.seesGrab(), c.seesGrab);
        EXPECT_EQ(record.heldForShortcut(), c.heldForShortcut);
        EXPECT_EQ(record.outlivedItsKey(), c.outlivedItsKey);
    }
}

TEST(KeyboardGrabRecordTest, AHoldIsToldOnceAndANewGrabAfresh) {
    KeyboardGrabRecord record = recordOf("G@5");
    EXPECT_FALSE(record.told());
    record.markTold();
    record.noteGrab(5);  // the same grab, told on another window
    EXPECT_TRUE(record.told());
    record.noteUngrab();
    record.noteGrab(9);
    EXPECT_FALSE(record.told());
}

}  // namespace
}  // namespace platform
