#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Input events in the numbering of the platform the application was first written for, so
// that masks, key codes and modifier flags keep their familiar values. The x11 implementation
// translates X key codes and modifier state into these.
//
// Key events carry what the user types. Never log, store or print them.

enum class EventType : std::uint8_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
};

// A set of event types, one bit per type at the type's number.
using EventMask = std::uint64_t;

constexpr EventMask eventMask(EventType type) {
    return EventMask{1} << static_cast<unsigned>(type);
}

namespace EventMasks {
constexpr EventMask leftMouseDown = eventMask(EventType::leftMouseDown);    // 0x2
constexpr EventMask rightMouseDown = eventMask(EventType::rightMouseDown);  // 0x8
constexpr EventMask otherMouseDown = eventMask(EventType::otherMouseDown);  // 0x2000000
constexpr EventMask mouseDown = leftMouseDown | rightMouseDown | otherMouseDown;
constexpr EventMask mouseMoved = eventMask(EventType::mouseMoved);      // 0x20
constexpr EventMask keyDown = eventMask(EventType::keyDown);            // 0x400
constexpr EventMask keyUp = eventMask(EventType::keyUp);                // 0x800
constexpr EventMask flagsChanged = eventMask(EventType::flagsChanged);  // 0x1000
}  // namespace EventMasks

// Modifier flags: the device-independent bits of an event's modifier state.
using ModifierFlags = std::uint64_t;

namespace ModifierFlag {
constexpr ModifierFlags capsLock = 0x10000;
constexpr ModifierFlags shift = 0x20000;
constexpr ModifierFlags control = 0x40000;
constexpr ModifierFlags option = 0x80000;    // Alt on a PC keyboard
constexpr ModifierFlags command = 0x100000;  // Super on a PC keyboard
constexpr ModifierFlags numericPad = 0x200000;
constexpr ModifierFlags help = 0x400000;
constexpr ModifierFlags function = 0x800000;
constexpr ModifierFlags deviceIndependentMask = 0xFFFF0000;
}  // namespace ModifierFlag

// Virtual key codes: the position of a key on the keyboard, whatever its layout produces.
using KeyCode = std::uint16_t;

namespace KeyCodes {
constexpr KeyCode returnKey = 36;
constexpr KeyCode tab = 48;
constexpr KeyCode space = 49;
constexpr KeyCode deleteKey = 51;
constexpr KeyCode escape = 53;
constexpr KeyCode rightCommand = 54;
constexpr KeyCode command = 55;
constexpr KeyCode shift = 56;
constexpr KeyCode capsLock = 57;
constexpr KeyCode option = 58;
constexpr KeyCode control = 59;
constexpr KeyCode rightShift = 60;
constexpr KeyCode rightOption = 61;
constexpr KeyCode rightControl = 62;
constexpr KeyCode function = 63;
constexpr KeyCode home = 115;
constexpr KeyCode pageUp = 116;
constexpr KeyCode end = 119;
constexpr KeyCode pageDown = 121;
constexpr KeyCode leftArrow = 123;
constexpr KeyCode rightArrow = 124;
constexpr KeyCode downArrow = 125;
constexpr KeyCode upArrow = 126;
// No key at all: the key code of a shortcut made of modifiers only.
constexpr KeyCode none = 0xFFFF;
}  // namespace KeyCodes

// One input event as the monitors see it.
//
// - keyDown, keyUp: the key, the modifier flags held, and the characters the key produces
//   with and without the modifiers (absent when it produces none).
// - flagsChanged: the key code of the modifier key that went down or up, and the modifier
//   flags as they are after the change; no characters.
// - pointer events: only the type; the pointer's place is asked of the desktop's Pointer. A
//   button going down is leftMouseDown, rightMouseDown or otherMouseDown (the middle button
//   and any past the wheel's).
struct Event {
    EventType type = EventType::keyDown;
    KeyCode keyCode = 0;
    ModifierFlags modifierFlags = 0;
    std::optional<std::string> characters = std::nullopt;
    std::optional<std::string> charactersIgnoringModifiers = std::nullopt;
};

}  // namespace platform
