#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace platform::x11ax {

// What an element of the X11 backend stands for. The element's number is the kind and
// the X resource (process id or window id) it names, so equal things get equal numbers
// without a table, and an element outlives nothing.
enum class ElementKind : std::uint32_t {
    systemWide = 1,
    application = 2,
    window = 3,
    closeButton = 4,
    minimizeButton = 5,
    zoomButton = 6,
    fullScreenButton = 7,
};

struct ElementId {
    ElementKind kind;
    std::uint32_t value;  // the pid's bits for an application, the window for the others

    std::uint64_t raw() const {
        return (static_cast<std::uint64_t>(kind) << 32) | static_cast<std::uint64_t>(value);
    }
    pid_t pid() const { return static_cast<pid_t>(value); }
    xcb_window_t window() const { return value; }
    bool isButton() const {
        return kind == ElementKind::closeButton || kind == ElementKind::minimizeButton ||
               kind == ElementKind::zoomButton || kind == ElementKind::fullScreenButton;
    }

    static ElementId systemWide() { return {ElementKind::systemWide, 0}; }
    static ElementId application(pid_t pid) {
        return {ElementKind::application, static_cast<std::uint32_t>(pid)};
    }
    static ElementId window(xcb_window_t window) { return {ElementKind::window, window}; }

    static std::optional<ElementId> decode(std::uint64_t raw) {
        auto kind = static_cast<std::uint32_t>(raw >> 32);
        if (kind < 1 || kind > 7) return std::nullopt;
        return ElementId{static_cast<ElementKind>(kind), static_cast<std::uint32_t>(raw)};
    }
};

}  // namespace platform::x11ax
