/*
 * Times how long windows take to appear after a key press, by sending synthetic keys through the
 * test input and reading map, unmap, destroy and drawing events from the shared EventWatch. A
 * timed show presses the held modifiers and waits `settle` so the programs are idle, then records
 * the time just after the last key is flushed. It then waits for the matching map and for drawing
 * that goes quiet or passes a cut-off, and reports both delays with the window's sizes. A cache of
 * window owners answers which process made a window; it is cleared before a program is started and
 * trimmed when a window is destroyed.
 */
#include "ActivationTimer.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "PanelRows.h"
#include "platform/x11/X11Error.h"

namespace quillary::bench {
namespace {

using namespace std::chrono_literals;

// Bounds a failing run only.
constexpr auto patience = 5s;
// Lets the programs take in the keys pressed before the timed one, so that the timed key
// finds them idle, and settle after a window went.
constexpr auto settle = 30ms;

}  // namespace

ActivationTimer::ActivationTimer(std::shared_ptr<platform::X11Connection> connection,
                                 EventWatch& watch, e2e::TestInput& input, Point pointer)
    : connection_(std::move(connection)),
      windows_(*connection_),
      watch_(watch),
      input_(input),
      pointer_(pointer) {}

// The time is read after the flush, so the mapped and drawn delays start when the key has been
// handed to the server.
std::int64_t ActivationTimer::pressTimed(xcb_keycode_t key) {
    input_.sendKey(true, key);
    input_.flush();
    return monotonicNanoseconds();
}

// The owner is looked up once per window and cached. A failed lookup is cached as no owner, so a
// window that vanished before its pid was read never matches any pid.
bool ActivationTimer::ownedBy(xcb_window_t window, pid_t pid) {
    auto known = owners_.find(window);
    if (known == owners_.end()) {
        std::optional<pid_t> owner;
        try {
            owner = windows_.pid(window);
        } catch (const platform::X11Error&) {
            // gone meanwhile: not the one waited for
        }
        known = owners_.emplace(window, owner).first;
    }
    return known->second == pid;
}

// `window` is set to the mapped window, so callers that match by predicate learn which window to
// wait on afterwards.
ActivationTimer::Shown ActivationTimer::timeShowing(
    std::int64_t pressed, const std::function<bool(xcb_window_t)>& isTheWindow,
    xcb_window_t& window) {
    const auto mapped = watch_.waitFor(
        [&](const EventWatch::Event& event) {
            return event.type == XCB_MAP_NOTIFY && isTheWindow(event.window);
        },
        patience);
    if (!mapped) throw std::runtime_error("the window did not show");
    window = mapped->window;
    Shown shown;
    shown.mapped = millisecondsBetween(pressed, mapped->readAt);
    // Size{} stands in when the watch knows no size for the window.
    shown.sizeWhenMapped = watch_.size(window).value_or(EventWatch::Size{});

    auto drawing = [&](const EventWatch::Event& event) {
        return event.type == EventWatch::drawing && event.window == window;
    };
    auto last = watch_.waitFor(drawing, patience);
    if (!last) {
        throw std::runtime_error(
            "the window " + std::to_string(window) + " was not drawn in the " +
            std::to_string(std::chrono::milliseconds(patience).count()) + " ms after its map (" +
            (input_.isViewable(window) ? "still shown" : "no longer shown") + ")");
    }
    // A window redrawn without end (thumbnails of hundreds of windows, say) is cut off.
    const std::int64_t cutOff = mapped->readAt + std::chrono::nanoseconds(drawingLimit).count();
    // Each wait returns the next drawing within drawingQuiet, and a quiet gap ends the loop. For
    // example, with drawings read 5 ms and 8 ms after the map and none after them within
    // drawingQuiet, `drawn` is measured to the 8 ms one.
    while (auto later = watch_.waitFor(drawing, drawingQuiet)) {
        last = later;
        if (later->readAt >= cutOff) {
            // The drawing past the cut-off is kept as `last`, so `drawn` reaches at least
            // drawingLimit after the map.
            shown.cutOff = true;
            break;
        }
    }
    shown.drawn = millisecondsBetween(pressed, last->readAt);
    shown.sizeWhenDrawn = watch_.size(window).value_or(EventWatch::Size{});
    return shown;
}

void ActivationTimer::waitUntilGone(xcb_window_t window) {
    const auto gone = watch_.waitFor(
        [&](const EventWatch::Event& event) {
            return event.window == window &&
                   (event.type == XCB_UNMAP_NOTIFY || event.type == XCB_DESTROY_NOTIFY);
        },
        patience);
    if (!gone) throw std::runtime_error("a window did not go");
    // Only a destroyed window leaves the cache, since its number may be given to a new window; an
    // unmapped one keeps its owner.
    if (gone->type == XCB_DESTROY_NOTIFY) owners_.erase(window);
    std::this_thread::sleep_for(settle);
}

ActivationTimer::Shown ActivationTimer::showWithChord(xcb_window_t window) {
    // Shift is the timed key; Control and Alt are pressed first and given time to settle.
    const xcb_keycode_t last = input_.key(XKB_KEY_Shift_L);
    // The window shows at the pointer; the switcher's choice may have moved it.
    input_.movePointer(pointer_.x, pointer_.y);
    // Events already queued are dropped, so an earlier map of the same window cannot satisfy the
    // wait.
    watch_.discardPending();
    input_.press(XKB_KEY_Control_L);
    input_.press(XKB_KEY_Alt_L);
    std::this_thread::sleep_for(settle);

    const std::int64_t pressed = pressTimed(last);
    xcb_window_t shownWindow = XCB_NONE;
    Shown shown = timeShowing(
        pressed, [&](xcb_window_t candidate) { return candidate == window; }, shownWindow);
    // Rows are counted on the frame while the chord is still held and the window still shown.
    shown.rowsWhenDrawn = rowsOnScreen(connection_->xcb(), windows_.frame(window));

    input_.release(XKB_KEY_Shift_L);
    input_.release(XKB_KEY_Alt_L);
    input_.release(XKB_KEY_Control_L);
    return shown;
}

ActivationTimer::Shown ActivationTimer::showPanel(xcb_window_t panel) {
    Shown shown = showWithChord(panel);
    hidePanel(panel);
    return shown;
}

// The window is expected to go without Escape once the chord's keys are released, and the call
// waits for that.
ActivationTimer::Shown ActivationTimer::showFloor(xcb_window_t window) {
    Shown shown = showWithChord(window);
    waitUntilGone(window);
    return shown;
}

// The panel is left shown, and only its map is awaited; nothing is timed or drawn for.
void ActivationTimer::showPanelAndKeep(xcb_window_t panel) {
    input_.movePointer(pointer_.x, pointer_.y);
    watch_.discardPending();
    input_.chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L});
    const auto mapped = watch_.waitFor(
        [&](const EventWatch::Event& event) {
            return event.type == XCB_MAP_NOTIFY && event.window == panel;
        },
        patience);
    if (!mapped) throw std::runtime_error("the panel did not show");
}

void ActivationTimer::hidePanel(xcb_window_t panel) {
    input_.type(XKB_KEY_Escape);
    waitUntilGone(panel);
}

ActivationTimer::Shown ActivationTimer::showWithTab(
    xkb_keysym_t modifier, const std::function<bool(xcb_window_t)>& isTheWindow) {
    const xcb_keycode_t last = input_.key(XKB_KEY_Tab);
    watch_.discardPending();
    input_.press(modifier);
    std::this_thread::sleep_for(settle);

    const std::int64_t pressed = pressTimed(last);
    xcb_window_t shownWindow = XCB_NONE;
    Shown shown = timeShowing(pressed, isTheWindow, shownWindow);

    input_.release(XKB_KEY_Tab);
    input_.release(modifier);
    // The window found by the predicate is waited on only after Tab and the modifier are released.
    waitUntilGone(shownWindow);
    return shown;
}

ActivationTimer::Shown ActivationTimer::showSwitcher(pid_t switcher) {
    return showWithTab(XKB_KEY_Control_L,
                       [&](xcb_window_t window) { return ownedBy(window, switcher); });
}

bool ActivationTimer::overrideRedirect(xcb_window_t window) {
    xcb_connection_t* xcb = connection_->xcb();
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes{
        xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr),
        &std::free};
    // With no reply, as for a window already gone, the pointer is null and the answer is false.
    return attributes && attributes->override_redirect;
}

ActivationTimer::Shown ActivationTimer::showWindowManagerPopup() {
    return showWithTab(XKB_KEY_Alt_L,
                       [&](xcb_window_t window) { return overrideRedirect(window); });
}

double ActivationTimer::timeStartUp(const std::function<pid_t()>& start,
                                    const std::vector<xkb_keysym_t>& held, xkb_keysym_t last,
                                    const std::function<bool(xcb_window_t)>& isTheWindow) {
    // Often enough to add little to the figure, seldom enough not to flood the program.
    constexpr auto retry = 10ms;
    // A program started again may be given the window numbers of one that ended.
    owners_.clear();
    watch_.discardPending();
    // The clock starts before the program is launched, so its start-up counts toward the figure.
    const std::int64_t started = monotonicNanoseconds();
    const pid_t pid = start();
    const std::int64_t deadline = started + std::chrono::nanoseconds(patience).count();
    std::optional<EventWatch::Event> mapped;
    // The chord is sent again every `retry` until a matching map arrives, since a program just
    // started may not yet answer its keys. The whole attempt is bounded by `patience` from the
    // start.
    while (!mapped && monotonicNanoseconds() < deadline) {
        for (xkb_keysym_t key : held) input_.press(key);
        input_.press(last);
        input_.release(last);
        for (auto key = held.rbegin(); key != held.rend(); ++key) input_.release(*key);
        mapped = watch_.waitFor(
            [&](const EventWatch::Event& event) {
                // ownedBy runs first, so each window's owner is looked up and cached as soon as it
                // maps.
                return event.type == XCB_MAP_NOTIFY && ownedBy(event.window, pid) &&
                       isTheWindow(event.window);
            },
            retry);
    }
    if (!mapped) throw std::runtime_error("the program did not answer its chord after starting");
    return millisecondsBetween(started, mapped->readAt);
}

}  // namespace quillary::bench
