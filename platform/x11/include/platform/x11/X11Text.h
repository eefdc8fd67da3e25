#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Xlib's display, opened only for its text converters.
struct _XDisplay;

namespace platform {

// Turns the texts of 8-bit text properties (window titles, WM_CLASS, ...) into UTF-8, as
// ICCCM defines their encodings: UTF8_STRING is taken as it is, STRING is Latin-1, and any
// other encoding (COMPOUND_TEXT, which Xt programs such as xterm write for every title that
// is not Latin-1) goes through Xlib's converters. What no converter takes is read as Latin-1,
// so that a text never disappears: an encoding Xlib has no converter for, a list Xlib cannot
// match item for item, and an item of which it could convert nothing (a malformed escape
// sequence, bytes outside the character set announced). Safe to use from any thread.
//
// Xlib needs a display of its own to convert, since a property's encoding is an atom of the
// server: it connects to the same server at the first text that needs it, and never when
// every text is STRING or UTF8_STRING.
class X11TextDecoder {
public:
    // For the server of that display ("" for $DISPLAY); `utf8String` is its UTF8_STRING atom.
    X11TextDecoder(std::string display, xcb_atom_t utf8String);
    ~X11TextDecoder();
    X11TextDecoder(const X11TextDecoder&) = delete;
    X11TextDecoder& operator=(const X11TextDecoder&) = delete;

    // The items of a property of that type and format, in order: a text property lists its
    // items separated by NUL bytes, the last one maybe ended by one too. Empty for a format
    // other than 8 bits.
    std::vector<std::string> texts(xcb_atom_t type, std::uint8_t format,
                                   std::span<const std::uint8_t> bytes);

private:
    // Xlib's conversion, or nothing when Xlib cannot convert the encoding.
    std::optional<std::vector<std::string>> convert(xcb_atom_t type,
                                                    std::span<const std::uint8_t> bytes);
    bool openDisplay();

    const std::string display_;
    const xcb_atom_t utf8String_;
    std::mutex mutex_;
    _XDisplay* xlib_ = nullptr;
    // Set when Xlib's display could not be opened, or its connection broke.
    bool unavailable_ = false;
};

}  // namespace platform
