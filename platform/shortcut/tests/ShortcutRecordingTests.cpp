#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/shortcut/ShortcutFormatter.h"
#include "platform/shortcut/ShortcutRecording.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::ModifierFlags;
using platform::ShortcutRecording;
using platform::ShortcutRecordingOptions;
using Outcome = ShortcutRecording::Outcome;
namespace flag = platform::ModifierFlag;
namespace key = platform::KeyCodes;

// Plays a sequence of keys: "+C" presses control, "-C" releases it (C, O, S, M: control,
// option, shift, command); "k" types k, "esc" Escape, "del" Delete, "up" a key going up,
// each with the modifiers held. Answers what the recording made: "recording", "cancelled",
// "cleared" or the shortcut's display text.
std::string play(const std::string& keys, const ShortcutRecordingOptions& options) {
    ShortcutRecording recording(options);
    ModifierFlags held = 0;
    std::istringstream stream(keys);
    for (std::string token; stream >> token;) {
        if (token[0] == '+' || token[0] == '-') {
            const auto [code, bit] = [&]() -> std::pair<platform::KeyCode, ModifierFlags> {
                switch (token[1]) {
                    case 'C':
                        return {key::control, flag::control};
                    case 'O':
                        return {key::option, flag::option};
                    case 'S':
                        return {key::shift, flag::shift};
                    default:
                        return {key::command, flag::command};
                }
            }();
            held = token[0] == '+' ? (held | bit) : (held & ~bit);
            recording.handle(
                Event{.type = EventType::flagsChanged, .keyCode = code, .modifierFlags = held});
        } else if (token == "up") {
            recording.handle(Event{.type = EventType::keyUp, .keyCode = 40, .modifierFlags = held});
        } else {
            const platform::KeyCode code = token == "esc"   ? key::escape
                                           : token == "del" ? key::deleteKey
                                                            : platform::KeyCode{40};
            recording.handle(Event{.type = EventType::keyDown,
                                   .keyCode = code,
                                   .modifierFlags = held | flag::capsLock,
                                   .characters = token,
                                   .charactersIgnoringModifiers = token});
        }
    }
    switch (recording.outcome()) {
        case Outcome::recording:
            return "recording";
        case Outcome::cancelled:
            return "cancelled";
        case Outcome::cleared:
            return "cleared";
        case Outcome::recorded:
            return platform::ShortcutFormatter{}.string(recording.recorded()).value_or("?");
    }
    return "?";
}

TEST(ShortcutRecording, KeysAndChordsAsTheSettingsWindowRecordsThem) {
    ShortcutRecordingOptions settings;
    settings.allowsModifierFlagsOnlyShortcut = true;
    ShortcutRecordingOptions keysOnly;
    ShortcutRecordingOptions commandRequired = settings;
    commandRequired.requiredModifierFlags = flag::command;
    ShortcutRecordingOptions noEscapeOrDelete = settings;
    noEscapeOrDelete.allowsEscapeToCancelRecording = false;
    noEscapeOrDelete.allowsDeleteToClearShortcutAndEndRecording = false;
    noEscapeOrDelete.allowsEmptyModifierFlags = true;

    struct Case {
        const char* keys;
        const ShortcutRecordingOptions& options;
        const char* made;
    };
    const std::vector<Case> cases = {
        {"+C +O +S -S", settings, "⌃⌥⇧"},
        {"+C +O +S -C", settings, "⌃⌥⇧"},  // released out of order
        {"+S +C -C", settings, "⌃⇧"},
        {"+C +O +S", settings, "recording"},  // nothing released yet
        {"+C k", settings, "⌃K"},
        {"+C +O k -O -C", settings, "⌃⌥K"},
        {"k", settings, "recording"},  // a key needs a modifier
        {"k +M k", settings, "⌘K"},
        {"up +M -M", settings, "⌘"},
        {"+C +O -O", keysOnly, "recording"},  // chords only when allowed
        {"+C k -C", commandRequired, "recording"},
        {"+C k -C +M -M", commandRequired, "⌘"},  // a new chord after all were released
        {"esc", settings, "cancelled"},
        {"del", settings, "cleared"},
        {"+S esc", settings, "⇧⎋"},
        {"+M del", settings, "⌘⌫"},
        {"esc", noEscapeOrDelete, "⎋"},
        {"del", noEscapeOrDelete, "⌫"},
        {"esc +C k", settings, "cancelled"},  // nothing after the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(c.keys, c.options), c.made) << c.keys;
    }
}

TEST(ShortcutRecording, ARecordedKeyKeepsTheEventsKeyAndCharacters) {
    ShortcutRecording recording({});
    recording.handle(Event{.type = EventType::keyDown,
                           .keyCode = 40,
                           .modifierFlags = flag::command | flag::capsLock,
                           .characters = "k",
                           .charactersIgnoringModifiers = "k"});
    ASSERT_EQ(recording.outcome(), Outcome::recorded);
    EXPECT_EQ(recording.recorded(), platform::Shortcut(40, flag::command, "k", "k"));
}

}  // namespace
