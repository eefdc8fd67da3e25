#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "EventWatch.h"
#include "e2e/TestInput.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace quillary::bench {

// Shows a program's window with the keys a user presses and times it from the moment the
// fake press of the last key has been flushed to the server: to the moment the window's
// MapNotify is read, and to the moment the last drawing into it is read of the drawing
// that follows the map (the drawing is over once none has come for a while). Both ends
// are read on CLOCK_MONOTONIC in this process. Then it hides the window again as a user
// would and waits until it is gone. Each call throws std::runtime_error when the window
// does not come, is not drawn or does not go.
class ActivationTimer {
public:
    // A window's drawing is over once nothing has been drawn into it for this long.
    static constexpr std::chrono::milliseconds drawingQuiet{150};
    // ... or, for a window that keeps drawing, once this much time has passed since its map.
    static constexpr std::chrono::milliseconds drawingLimit{2000};

    struct Point {
        int x = 0;
        int y = 0;
    };
    // The panel is shown with the pointer at `pointer`.
    ActivationTimer(std::shared_ptr<platform::X11Connection> connection, EventWatch& watch,
                    e2e::TestInput& input, Point pointer);

    struct Shown {
        double mapped = 0;  // milliseconds from the press to the MapNotify
        double drawn = 0;   // ... to the last drawing after it
        // The window's size at the MapNotify and once it was drawn.
        EventWatch::Size sizeWhenMapped;
        EventWatch::Size sizeWhenDrawn;
        // How many of the panel's rows the screen showed once it was drawn.
        std::size_t rowsWhenDrawn = 0;
        // Whether the drawing was still going on at drawingLimit.
        bool cutOff = false;
    };

    // Control and Option held, Shift is the timed key; Escape hides the panel.
    Shown showPanel(xcb_window_t panel);
    // Shows the panel with the chord as showPanel does and leaves it shown, the keys released.
    void showPanelAndKeep(xcb_window_t panel);
    // Hides the panel shown with Escape and waits until it is gone.
    void hidePanel(xcb_window_t panel);
    // The switcher started with Control as its modifier: Control held, Tab is the timed key;
    // releasing Control hides it (and switches to the window it selected).
    Shown showSwitcher(pid_t switcher);
    // The window manager's own cycling popup (openbox's Alt+Tab): Alt held, Tab is the timed
    // key; releasing Alt hides it. Its popup is the override-redirect window that maps.
    Shown showWindowManagerPopup();

    // The floor program's window (bench/floor), shown by the panel's chord as showPanel times
    // it; releasing the keys hides it.
    Shown showFloor(xcb_window_t window);

    // Starts a program with `start` (which returns its process id) and presses the chord
    // (`held`, then `last`) every little while until a window of the process that `isTheWindow`
    // accepts maps: milliseconds from the moment `start` was called to that MapNotify. The
    // keys are released again once it has mapped; the window is left as it is.
    double timeStartUp(const std::function<pid_t()>& start, const std::vector<xkb_keysym_t>& held,
                       xkb_keysym_t last, const std::function<bool(xcb_window_t)>& isTheWindow);
    bool ownedBy(xcb_window_t window, pid_t pid);

private:
    // Presses the key without waiting for the server; returns when the request was flushed.
    std::int64_t pressTimed(xcb_keycode_t key);
    // Times the map and the drawing after it of the first window that matches.
    Shown timeShowing(std::int64_t pressed, const std::function<bool(xcb_window_t)>& isTheWindow,
                      xcb_window_t& window);
    // Control and Option held, times Shift and releases the three; the window stays.
    Shown showWithChord(xcb_window_t window);
    // Holds the modifier, times Tab, releases both and waits until the window has gone.
    Shown showWithTab(xkb_keysym_t modifier, const std::function<bool(xcb_window_t)>& isTheWindow);
    bool overrideRedirect(xcb_window_t window);
    void waitUntilGone(xcb_window_t window);

    std::shared_ptr<platform::X11Connection> connection_;
    platform::X11Windows windows_;
    EventWatch& watch_;
    e2e::TestInput& input_;
    Point pointer_;
    std::unordered_map<xcb_window_t, std::optional<pid_t>> owners_;
};

}  // namespace quillary::bench
