/*
 * Measures what window-title changes cost Quillary's processor time. A title is set 100 times a
 * second for 5 s, and the measured span also takes in a 300 ms tail. Two windows are used, one
 * belonging to the listed application and one to an application of its own. Each cost is taken
 * against an idle span measured under the same conditions, first with the panel hidden and then
 * with it shown. The listed window's cost while the panel is hidden is checked against a 1 %
 * limit.
 */
#include "TitleChanges.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "ProcessUsage.h"
#include "Report.h"

namespace quillary::bench {
namespace {

using namespace std::chrono_literals;

// That rate over this period gives 500 changes, one every 10 ms.
constexpr int changesPerSecond = 100;
constexpr auto changePeriod = 5s;
// What the program may still be doing with the last changes once they stop counts too.
constexpr auto changeTail = 300ms;
// At most this much of a processor for a hundred changes a second that nothing shows.
constexpr double hiddenLimitPercent = 1.0;

// Quillary's processor time over the period and its tail, in percent of one processor, while
// `change` is called changesPerSecond times a second with the change's number (nothing is
// called without one).
double percentOfAProcessor(pid_t pid, const std::function<void(int)>& change) {
    // 1,000,000 / 100 gives a step of 10,000 µs.
    const auto step = std::chrono::microseconds(1'000'000 / changesPerSecond);
    const ProcessorTime before = processorTimeOf(pid);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + changePeriod;
    int count = 0;
    // Each change is due at a fixed offset from the start, so a late wake-up does not move the
    // changes after it; after a delay, sleep_until returns at once until the changes have caught
    // up.
    for (auto next = start; next < end; next += step) {
        std::this_thread::sleep_until(next);
        if (change) change(++count);
    }
    // The clock is read only after the tail, so work that the last changes cause is still counted.
    std::this_thread::sleep_until(end + changeTail);
    const ProcessorTime after = processorTimeOf(pid);
    const double spanNanoseconds = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                             start)
            .count());
    // The span runs from the start to the final read, about 5.3 s. For example, 53 ms of processor
    // time in 5.3 s gives 1 %.
    return static_cast<double>(after.nanoseconds - before.nanoseconds) / spanNanoseconds * 100;
}

}  // namespace

void measureTitleChanges(Stage& stage) {
    // A window of the listed application, and one of an application of its own.
    const xcb_window_t listedWindow = stage.listed.openWindow("Counter 0%");
    e2e::X11TestClient other(stage.display);
    e2e::X11TestClient::WindowOptions otherOptions;
    otherOptions.instanceName = "counter";
    otherOptions.className = "Counter";
    const xcb_window_t otherWindow = other.openWindow("Counter 0%", otherOptions);
    waitUntilManaged(*stage.connection, {listedWindow, otherWindow}, 15s, "the counters' windows");
    // Waits for Quillary to go quiet, so that its work on the new windows does not count toward
    // the baselines.
    if (!settled(stage.quillary, 30s)) {
        throw std::runtime_error("Quillary did not settle after the counters' windows opened");
    }
    auto counting = [&](e2e::X11TestClient& client, xcb_window_t window) {
        // The window is captured by value and the client by reference; both clients live until
        // this function returns.
        return [&client, window](int count) {
            client.rename(window, "Building " + std::to_string(count) + "%");
        };
    };

    // The idle span is measured with no change function, and serves as the baseline for the two
    // hidden runs after it.
    const double hiddenIdle = percentOfAProcessor(stage.quillary, nullptr);
    const double hiddenListed =
        percentOfAProcessor(stage.quillary, counting(stage.listed, listedWindow));
    const double hiddenOther = percentOfAProcessor(stage.quillary, counting(other, otherWindow));
    stage.timer.showPanelAndKeep(stage.panel);
    const double shownIdle = percentOfAProcessor(stage.quillary, nullptr);
    const double shownListed =
        percentOfAProcessor(stage.quillary, counting(stage.listed, listedWindow));
    // Records whether the panel is still viewable after the shown runs, and hides it only in that
    // case.
    const bool stillShown = stage.input.isViewable(stage.panel);
    if (stillShown) stage.timer.hidePanel(stage.panel);

    stage.line("");
    stage.line(format(
        "Title changes: one window's _NET_WM_NAME and WM_NAME set %d times a second for %lld s "
        "(a counter in a terminal's title), Quillary's processor time (its CPU-time clock over "
        "the changes and %lld ms after) in percent of one processor, against the same span "
        "with nothing changing:",
        changesPerSecond, static_cast<long long>(changePeriod.count()),
        static_cast<long long>(changeTail.count())));
    // The target compares only the listed window's extra cost with the panel hidden against the
    // limit; for example, 1.40 % against 0.60 % idle is +0.80, which is met.
    const double hiddenCost = hiddenListed - hiddenIdle;
    stage.line(format("  panel hidden: nothing changing %.2f %%; a window of the listed "
                      "application %.2f %% (%+.2f; target at most %+.1f: %s); a window of "
                      "another application %.2f %% (%+.2f)",
                      hiddenIdle, hiddenListed, hiddenCost, hiddenLimitPercent,
                      verdict(hiddenCost <= hiddenLimitPercent).c_str(), hiddenOther,
                      hiddenOther - hiddenIdle));
    stage.line(format("  panel shown: nothing changing %.2f %%; a window of the listed "
                      "application %.2f %% (%+.2f); still shown after the changes: %s",
                      shownIdle, shownListed, shownListed - shownIdle, stillShown ? "yes" : "no"));
    // Both counters' windows are closed before the next section.
    stage.listed.destroy(listedWindow);
    other.destroy(otherWindow);
}

}  // namespace quillary::bench
