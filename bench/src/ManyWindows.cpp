#include "ManyWindows.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PanelRows.h"
#include "ProcessUsage.h"
#include "Report.h"
#include "Spread.h"
#include "e2e/PanelProbes.h"
#include "e2e/Screenshot.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace quillary::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t fewWindows = 300;
constexpr std::size_t manyWindows = 3000;
constexpr int chordRuns = 5;
// From the few windows to the many: each figure at most this many times what it was...
constexpr double growthLimit = 2.0;
// ... and the switch and the chord shown and drawn within this.
constexpr double shownLimitMilliseconds = 100;
// The window manager takes thousands of windows in minutes, and a program that cannot keep
// up follows it by as much again.
constexpr auto takeInPatience = 15min;
constexpr auto stepPatience = 30s;

// The applications' classes, which name them: they sort first in the panel's menu, in this
// order, before every other application the bench shows (no favourites: the menu starts with
// the divider).
constexpr const char* smallClass = "Abacus";
constexpr const char* manyClass = "Archive";
constexpr int smallEntry = 1;
constexpr int manyEntry = 2;

// Opens a window on the window manager's second desktop, which is not shown, at the place it
// asks for (WM_NORMAL_HINTS with USPosition): the window manager and the server take such a
// window in without drawing it or searching for room for it, which for thousands of windows
// takes them a minute rather than many. What Quillary reads and keeps of a window is the same
// on any desktop.
xcb_window_t openAside(e2e::X11TestClient& client, const std::string& title,
                       e2e::X11TestClient::WindowOptions options) {
    options.mapped = false;
    const xcb_window_t window = client.openWindow(title, options);
    client.setWords(window, "_NET_WM_DESKTOP", "CARDINAL", {"1"});
    client.setWords(window, "WM_NORMAL_HINTS", "WM_SIZE_HINTS",
                    {"1", "100", "100", "320", "200", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                     "0", "0", "0", "0"});
    client.map(window);
    return window;
}

class ManyWindows {
public:
    explicit ManyWindows(Stage& stage)
        : stage_(stage), windows_(*stage.connection), small_(stage.display), many_(stage.display) {
        // Ping answers come to the root window.
        stage_.connection->selectEvents(stage_.connection->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        pings_ = stage_.connection->subscribe([this](const xcb_generic_event_t& event) {
            if (auto serial = e2e::pingAnswer(*stage_.connection, event)) {
                if (*serial > answered_) {
                    answered_ = *serial;
                    answeredAt_ = monotonicNanoseconds();
                }
            }
        });
    }

    void run() {
        e2e::X11TestClient::WindowOptions options;
        options.instanceName = "abacus";
        options.className = smallClass;
        const xcb_window_t single = openAside(small_, "Abacus", options);
        waitUntilManaged(*stage_.connection, {single}, stepPatience, "the small application's window");

        progress(format("opening %zu windows of one application", fewWindows));
        const Figures few = figuresAt(fewWindows);
        progress(format("opening %zu more windows of it", manyWindows - fewWindows));
        const Figures many = figuresAt(manyWindows);

        stage_.line("");
        stage_.line(format(
            "Many windows of one program, its windows on a desktop not shown (class %s; %zu, "
            "then %zu of them): Quillary's processor time to take them in, per window, from the "
            "first one opened to Quillary's settling; the switch to it through the panel's menu "
            "(Return on its entry, after another program's was chosen there), to Quillary's "
            "answer to a ping after it (how long it held its windows up) and to the last drawing "
            "of the panel, and Quillary's processor time for it; the chord on it, %d runs timed "
            "as the latency section times them, and Quillary's processor time for each (a "
            "machine under load adds its waits to the times, not to the processor times); "
            "targets: the %zu windows' figures at most %.0f times the %zu's, the switch and the "
            "chord drawn within %.0f ms:",
            manyClass, fewWindows, manyWindows, chordRuns, manyWindows, growthLimit, fewWindows,
            shownLimitMilliseconds));
        report(fewWindows, few);
        report(manyWindows, many);
        const auto growth = [](double many, double few) {
            const double ratio = many / few;
            return format("%.2f (%s)", ratio, verdict(ratio <= growthLimit).c_str());
        };
        stage_.line(format(
            "  growth from %zu to %zu: take-in per window %s; switch drawn %s, its processor "
            "time %s; chord drawn %s, its processor time %s; within %.0f ms at %zu: switch %s, "
            "chord %s",
            fewWindows, manyWindows, growth(many.takeInPerWindow, few.takeInPerWindow).c_str(),
            growth(many.switchDrawn, few.switchDrawn).c_str(),
            growth(many.switchProcessor, few.switchProcessor).c_str(),
            growth(many.chordDrawn.median, few.chordDrawn.median).c_str(),
            growth(many.chordProcessor.median, few.chordProcessor.median).c_str(),
            shownLimitMilliseconds, manyWindows,
            verdict(many.switchDrawn <= shownLimitMilliseconds).c_str(),
            verdict(many.chordDrawn.median <= shownLimitMilliseconds).c_str()));
    }

private:
    struct Figures {
        double takeInPerWindow = 0;  // milliseconds of processor time
        double catchUp = 0;          // seconds from the window manager's last to Quillary's
        double switchAnswered = 0;   // milliseconds
        double switchDrawn = 0;
        double switchProcessor = 0;
        std::size_t rowsAfterSwitch = 0;
        Spread chordMapped, chordDrawn, chordProcessor;
    };

    // Opens windows of the application up to `count`, then switches to it and shows it.
    Figures figuresAt(std::size_t count) {
        Figures figures;
        e2e::X11TestClient::WindowOptions options;
        options.instanceName = "archive";
        options.className = manyClass;
        const std::size_t first = opened_.size();
        const ProcessorTime before = processorTimeOf(stage_.quillary);
        while (opened_.size() < count) {
            opened_.push_back(
                openAside(many_, format("Archive %zu", opened_.size() + 1), options));
        }
        waitUntilManaged(*stage_.connection, opened_, takeInPatience,
                         format("the %zu windows", count));
        const auto listed = std::chrono::steady_clock::now();
        if (!settled(stage_.quillary, takeInPatience)) {
            throw std::runtime_error("Quillary did not settle after the windows opened");
        }
        const auto quiet = std::chrono::steady_clock::now();
        const ProcessorTime after = processorTimeOf(stage_.quillary);
        figures.takeInPerWindow = static_cast<double>(after.nanoseconds - before.nanoseconds) /
                                  1e6 / static_cast<double>(count - first);
        // settled() looks for a quiet 200 ms: they are not Quillary's.
        figures.catchUp =
            std::max(0.0, std::chrono::duration<double>(quiet - listed).count() - 0.2);

        progress(format("switching to it through the menu, %zu windows", count));
        // As a user would: the panel shown, another application chosen in its menu, then this
        // one.
        stage_.timer.showPanelAndKeep(stage_.panel);
        switchThroughMenu(smallEntry);
        const Switch switched = switchThroughMenu(manyEntry);
        stage_.timer.hidePanel(stage_.panel);
        if (switched.rows < 2) {
            throw std::runtime_error(format("the switch showed %zu rows, not the program's",
                                            switched.rows));
        }
        figures.switchAnswered = switched.answered;
        figures.switchDrawn = switched.drawn;
        figures.switchProcessor = switched.processor;
        figures.rowsAfterSwitch = switched.rows;

        progress(format("%d chords, %zu windows", chordRuns, count));
        std::vector<double> mapped, drawn, processor;
        for (int run = 0; run < chordRuns; ++run) {
            const ProcessorTime before = processorTimeOf(stage_.quillary);
            const ActivationTimer::Shown shown = stage_.timer.showPanel(stage_.panel);
            processor.push_back(static_cast<double>(processorTimeOf(stage_.quillary).nanoseconds -
                                                    before.nanoseconds) /
                                1e6);
            mapped.push_back(shown.mapped);
            drawn.push_back(shown.drawn);
        }
        figures.chordMapped = Spread::of(mapped);
        figures.chordDrawn = Spread::of(drawn);
        figures.chordProcessor = Spread::of(processor);
        return figures;
    }

    void report(std::size_t count, const Figures& figures) {
        stage_.line(format("  %zu windows: take-in %.3f ms per window, settled %.1f s after the "
                           "window manager listed the last; switch answered %.1f ms, drawn "
                           "%.1f ms (%zu rows on the screen after it), Quillary's processor "
                           "time for it %.1f ms",
                           count, figures.takeInPerWindow, figures.catchUp,
                           figures.switchAnswered, figures.switchDrawn, figures.rowsAfterSwitch,
                           figures.switchProcessor));
        stage_.line("    chord mapped: " + figures.chordMapped.describe("ms"));
        stage_.line("    chord drawn:  " + figures.chordDrawn.describe("ms"));
        stage_.line("    Quillary's processor time for a chord, the panel shown and hidden: " +
                    figures.chordProcessor.describe("ms"));
    }

    // Sends the panel a ping and returns the moment its answer was read (what Quillary had to
    // handle before it, handled); throws when none comes.
    std::int64_t pingAnswered() {
        const std::uint32_t serial = ++sent_;
        e2e::sendPing(*stage_.connection, stage_.panel, serial);
        if (!stage_.connection->waitUntil(
                [&] {
                    stage_.connection->dispatchPending();
                    return answered_ >= serial;
                },
                platform::X11Connection::Clock::now() + stepPatience)) {
            throw std::runtime_error("Quillary did not answer a ping");
        }
        return answeredAt_;
    }

    // Opens the shown panel's menu and moves the menu's highlight to the entry.
    void openMenuAtEntry(int entry) {
        // Where the panel is once Quillary has placed it for what it shows.
        pingAnswered();
        pingAnswered();
        // A click that went astray on a machine under load is made again.
        for (int click = 1; menuWindow() == XCB_NONE; ++click) {
            if (click > 5) throw std::runtime_error("the application menu did not open");
            const platform::X11Rect frame = windows_.frame(stage_.panel);
            stage_.input.click(frame.x + static_cast<int>(frame.width) / 2, frame.y + 30);
            const auto end = std::chrono::steady_clock::now() + 2s;
            while (menuWindow() == XCB_NONE && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(10ms);
            }
        }
        // Its keys go to it once it has taken the keyboard, as it does on being shown: after
        // what the toolkit read with its map.
        pingAnswered();
        pingAnswered();
        chooseWithKeys(entry);
    }

    // The open menu: the topmost window of Quillary's on the screen that no window manager
    // manages, other than the panel; XCB_NONE when there is none. The toolkit may give a menu
    // another window while it shows.
    xcb_window_t menuWindow() {
        xcb_connection_t* c = stage_.connection->xcb();
        platform::XcbPtr<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(c, xcb_query_tree(c, stage_.connection->root()), nullptr)};
        if (!tree) return XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // From the top: a menu just opened is there, above the thousands of frames.
        constexpr int looked = 16;
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> asked;
        for (int i = count - 1; i >= 0 && i >= count - looked; --i) {
            asked.emplace_back(children[i], xcb_get_window_attributes(c, children[i]));
        }
        xcb_window_t found = XCB_NONE;
        for (const auto& [window, cookie] : asked) {
            platform::XcbPtr<xcb_get_window_attributes_reply_t> attributes{
                xcb_get_window_attributes_reply(c, cookie, nullptr)};
            if (found != XCB_NONE || window == stage_.panel || !attributes ||
                !attributes->override_redirect || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                !stage_.timer.ownedBy(window, stage_.quillary)) {
                continue;
            }
            found = window;
        }
        return found;
    }

    // The line of the open menu's picture where its highlighted entry starts; nothing while
    // none is: the first line at least a third of which is in a colour of the toolkit's
    // highlight (blue above all).
    std::optional<int> highlightedLine() {
        const xcb_window_t menu = menuWindow();
        if (menu == XCB_NONE) throw std::runtime_error("the application menu closed");
        platform::ArgbImage picture;
        try {
            picture = e2e::grabScreen(stage_.connection->xcb(), windows_.frame(menu));
        } catch (const platform::X11Error&) {
            return std::nullopt;  // gone meanwhile: looked at again
        }
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            std::uint32_t blue = 0;
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                const std::uint32_t pixel = picture.pixels[y * picture.width + x];
                const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
                blue += b > r + 60 && b > g + 20;
            }
            if (blue * 3 > picture.width) return static_cast<int>(y);
        }
        return std::nullopt;
    }

    // Moves the menu's highlight down to its entry `entry` from the top, a key at a time, each
    // seen to move it: a key can go astray on a machine under load.
    void chooseWithKeys(int entry) {
        std::optional<int> shown = highlightedLine();
        for (int moved = 0; moved < entry;) {
            stage_.input.type(XKB_KEY_Down);
            pingAnswered();
            const auto end = std::chrono::steady_clock::now() + 1s;
            std::optional<int> now = highlightedLine();
            while (now == shown && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(10ms);
                now = highlightedLine();
            }
            if (now != shown) {
                shown = now;
                ++moved;
            }
        }
    }

    struct Switch {
        double answered = 0;
        double drawn = 0;
        double processor = 0;  // Quillary's, milliseconds
        std::size_t rows = 0;
    };

    // Chooses the shown panel's menu entry `entry` from the top with the keyboard, and times
    // the Return that chooses it.
    Switch switchThroughMenu(int entry) {
        openMenuAtEntry(entry);
        stage_.watch.discardPending();
        const ProcessorTime before = processorTimeOf(stage_.quillary);
        const std::int64_t pressed = monotonicNanoseconds();
        // Returns once the server has taken the press: the ping comes after it.
        stage_.input.press(XKB_KEY_Return);
        Switch switched;
        // The toolkit answers a ping as it reads it, and hands the key it read before to the
        // menu only after what it read with it: the second ping is answered once the menu has
        // handled the key.
        pingAnswered();
        switched.answered = millisecondsBetween(pressed, pingAnswered());
        stage_.input.release(XKB_KEY_Return);

        // The panel is drawn anew once Quillary has handled the switch (and where the menu
        // was, as that closes): the last drawing, once none has come for a while.
        auto drawing = [&](const EventWatch::Event& event) {
            return event.type == EventWatch::drawing && event.window == stage_.panel;
        };
        auto last = stage_.watch.waitFor(drawing, stepPatience);
        if (!last) throw std::runtime_error("the panel was not drawn after the switch");
        while (auto later = stage_.watch.waitFor(drawing, ActivationTimer::drawingQuiet)) {
            last = later;
        }
        switched.drawn = millisecondsBetween(pressed, last->readAt);
        switched.processor =
            static_cast<double>(processorTimeOf(stage_.quillary).nanoseconds - before.nanoseconds) /
            1e6;
        switched.rows = rowsOnScreen(stage_.connection->xcb(), windows_.frame(stage_.panel));
        return switched;
    }

    Stage& stage_;
    platform::X11Windows windows_;
    e2e::X11TestClient small_;
    e2e::X11TestClient many_;
    std::vector<xcb_window_t> opened_;
    platform::X11Subscription pings_;
    std::uint32_t sent_ = 0;
    std::uint32_t answered_ = 0;
    std::int64_t answeredAt_ = 0;
};

}  // namespace

void measureManyWindows(Stage& stage) { ManyWindows(stage).run(); }

}  // namespace quillary::bench
