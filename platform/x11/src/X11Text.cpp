#include "platform/x11/X11Text.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/values/Utf8.h"

// Last: Xlib defines macros (None, Bool, Status, ...) that would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {
namespace {

// The items of a list separated by NUL bytes; a NUL that ends the last item makes no empty
// item after it.
std::vector<std::string_view> items(std::string_view bytes) {
    std::vector<std::string_view> result;
    if (bytes.empty()) return result;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos) {
            result.push_back(bytes.substr(start));
            break;
        }
        result.push_back(bytes.substr(start, end - start));
        start = end + 1;
        if (start == bytes.size()) break;
    }
    return result;
}

std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Called by Xlib instead of ending the process when its connection breaks.
void markBroken(Display*, void* unavailable) { *static_cast<bool*>(unavailable) = true; }

}  // namespace

X11TextDecoder::X11TextDecoder(std::string display, xcb_atom_t utf8String)
    : display_(std::move(display)), utf8String_(utf8String) {}

X11TextDecoder::~X11TextDecoder() {
    if (xlib_) XCloseDisplay(xlib_);
}

std::vector<std::string> X11TextDecoder::texts(xcb_atom_t type, std::uint8_t format,
                                               std::span<const std::uint8_t> bytes) {
    if (format != 8 || bytes.empty()) return {};
    std::vector<std::string> result;
    if (type != XCB_ATOM_STRING && type != utf8String_) {
        if (auto converted = convert(type, bytes)) return std::move(*converted);
    }
    for (std::string_view item : items(asText(bytes))) {
        result.push_back(type == utf8String_ ? std::string(item) : latin1ToUtf8(item));
    }
    return result;
}

bool X11TextDecoder::openDisplay() {
    if (unavailable_) return false;
    if (xlib_) return true;
    xlib_ = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
    if (!xlib_) {
        unavailable_ = true;
        return false;
    }
    XSetIOErrorExitHandler(xlib_, markBroken, &unavailable_);
    // Interned now, so that the conversions find them in Xlib's cache and ask the server
    // nothing.
    for (const char* name : {"COMPOUND_TEXT", "UTF8_STRING", "TEXT"}) XInternAtom(xlib_, name, False);
    return !unavailable_;
}

std::optional<std::vector<std::string>> X11TextDecoder::convert(
    xcb_atom_t type, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock{mutex_};
    if (!openDisplay()) return std::nullopt;
    // Xlib wants the bytes ended by a NUL it does not count, and writable.
    std::vector<unsigned char> value(bytes.begin(), bytes.end());
    value.push_back(0);
    XTextProperty property{.value = value.data(),
                           .encoding = type,
                           .format = 8,
                           .nitems = bytes.size()};
    char** list = nullptr;
    int count = 0;
    // A positive result counts the characters that could not be converted; the rest were.
    const int status = Xutf8TextPropertyToTextList(xlib_, &property, &list, &count);
    if (status < 0 || unavailable_) {
        if (list) XFreeStringList(list);
        return std::nullopt;
    }
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.emplace_back(list[i] ? list[i] : "");
    if (list) XFreeStringList(list);
    const std::vector<std::string_view> given = items(asText(bytes));
    // Where Xlib stopped at something it could not take (a malformed escape sequence, bytes
    // no character set of the text's has), it may give an item nothing at all, or end the
    // list with empty items the text does not have.
    while (result.size() > given.size() && result.back().empty()) result.pop_back();
    if (result.size() != given.size()) return std::nullopt;
    if (status > 0) {
        for (std::size_t i = 0; i < result.size(); ++i) {
            if (result[i].empty() && !given[i].empty()) result[i] = latin1ToUtf8(given[i]);
        }
    }
    return result;
}

}  // namespace platform
