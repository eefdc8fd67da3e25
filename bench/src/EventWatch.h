#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillary::bench {

// CLOCK_MONOTONIC in nanoseconds: the one clock every figure of the benchmarks is read from.
std::int64_t monotonicNanoseconds();
// The milliseconds from one reading of that clock to a later one.
inline double millisecondsBetween(std::int64_t from, std::int64_t to) {
    return static_cast<double>(to - from) / 1e6;
}

// What the X server reports of top-level windows appearing, being drawn, changing and
// going, on a connection of its own, each event stamped with the moment it was read. It
// watches the root's children (SubstructureNotify on the root): an override-redirect window
// stays one, so its MapNotify comes from there; a window a window manager reparents into a
// frame is watched on its own (StructureNotify, selected when the root reports it created),
// so its MapNotify comes once the manager maps it in its frame. Every window created as a
// root child also gets a damage object that reports each drawing into it (DamageNotify,
// raw rectangles), so that the moment a window's content reached the server is known too.
class EventWatch {
public:
    struct Event {
        std::uint8_t type = 0;  // XCB_MAP_NOTIFY, XCB_UNMAP_NOTIFY, ..., or drawing
        xcb_window_t window = XCB_NONE;
        // monotonicNanoseconds() when xcb handed the event over, before anything else
        // was done with it.
        std::int64_t readAt = 0;
    };
    struct Size {
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    // The type of the events that report drawing into a window.
    static constexpr std::uint8_t drawing = 0xff;

    // Throws std::runtime_error when the display does not answer or has no Damage extension.
    explicit EventWatch(const std::string& display);
    ~EventWatch();
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    // The first event, in the server's order, that matches; nothing when none came before
    // the patience ran out. Events read after it are kept for the next call.
    std::optional<Event> waitFor(const std::function<bool(const Event&)>& match,
                                 std::chrono::milliseconds patience);
    // Drops every event the server has sent so far.
    void discardPending();
    // The window's size as the events read so far left it.
    std::optional<Size> size(xcb_window_t window) const;

private:
    struct Read {
        Event event;
        std::optional<Size> size;  // what a CreateNotify or ConfigureNotify says
        bool created = false;      // created as a root child
        bool managed = false;      // ... and one a window manager may reparent
    };

    // Watches the drawing into the root's children that exist already.
    void watchExisting();
    // Reads whatever the server has sent, stamping each event as it comes.
    void readAvailable();
    // Takes the event's effect on the sizes, and watches a window the manager may reparent.
    void apply(const Read& read);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::uint8_t damageNotify_ = 0;
    std::deque<Read> pending_;
    std::unordered_map<xcb_window_t, Size> sizes_;
};

}  // namespace quillary::bench
