// The program's costs a user notices, measured on a private Xvfb display with openbox and
// twenty windows of the file viewer: how soon the chord shows the panel (against the alttab
// task switcher, timed the same way on the same display, run for run in turn), how much
// memory it keeps over many activations, and what it spends while idle. Google Benchmark
// does not fit here: each figure is one event of another process, timed from outside.
//
// Usage: quillary_bench [report-file]
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ActivationTimer.h"
#include "EventWatch.h"
#include "ProcessUsage.h"
#include "Spread.h"
#include "e2e/ChildProcess.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/TestInput.h"
#include "e2e/X11TestClient.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace {

using namespace std::chrono_literals;
using namespace quillary::bench;
using quillary::e2e::ChildProcess;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;
using quillary::e2e::TestInput;
using quillary::e2e::X11TestClient;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 1024;
constexpr std::size_t windowCount = 20;
constexpr int warmUpRuns = 3;
constexpr int timedRuns = 40;
constexpr int activations = 200;
constexpr int firstSampledActivation = 50;
constexpr auto idleSettle = 2s;
constexpr auto idlePeriod = 30s;
constexpr auto patience = 15s;

constexpr double memoryLimitMB = 35.0;
constexpr double idleLimitMilliseconds = 10.0;

std::string format(const char* pattern, auto... values) {
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, pattern, values...)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

double megabytes(std::int64_t kibibytes) { return static_cast<double>(kibibytes) * 1024 / 1e6; }

std::string describe(const Memory& memory) {
    std::string text = format("RSS %.2f MB (anonymous %.2f, files %.2f, shared memory %.2f)",
                              megabytes(memory.residentKiB), megabytes(memory.anonymousKiB),
                              megabytes(memory.fileKiB), megabytes(memory.sharedKiB));
    if (memory.proportionalKiB) text += format(", PSS %.2f MB", megabytes(*memory.proportionalKiB));
    return text;
}

std::string verdict(bool met) { return met ? "met" : "NOT MET"; }

class Bench {
public:
    Bench()
        : display_({.windowManager = true, .width = screenWidth, .height = screenHeight}),
          watch_(display_.name()),
          input_(display_.name()) {
        QuillaryProgram::makeTestClientTheFileViewer(display_);
        connection_ = platform::X11Connection::open(display_.name());
        timer_ = std::make_unique<ActivationTimer>(
            connection_, watch_, input_, ActivationTimer::Point{screenWidth / 2, screenHeight / 2});
    }

    std::vector<std::string> run() {
        line("Quillary benchmarks, " + now() + ", " QUILLARY_BENCH_BUILD_TYPE " build");
        line(
            format("Private display: Xvfb %dx%d with openbox; %zu windows of the file viewer "
                   "(the test client), the one the panel lists.",
                   screenWidth, screenHeight, windowCount));
        line("Load average (1 min) before: " + systemLoad());
        progress("starting the display, the windows, alttab and Quillary");
        start();
        progress(format("%d activations for the memory", activations));
        measureMemory();
        progress(format("%d runs of each program for the latency", warmUpRuns + timedRuns));
        measureLatency();
        progress(format("%lld idle seconds", static_cast<long long>(idlePeriod.count())));
        measureIdle();
        line("");
        line("Load average (1 min) after: " + systemLoad());
        return lines_;
    }

private:
    void line(const std::string& text) { lines_.push_back(text); }
    static void progress(const std::string& text) { std::cerr << "bench: " << text << '\n'; }

    static std::string now() {
        const std::time_t time = std::time(nullptr);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&time));
        return text;
    }

    bool eventually(const std::function<bool()>& condition) {
        return connection_->waitUntil(condition, platform::X11Connection::Clock::now() + patience);
    }

    void start() {
        client_ = std::make_unique<X11TestClient>(display_);
        platform::X11Windows windows{*connection_};
        std::vector<xcb_window_t> opened;
        for (std::size_t i = 1; i <= windowCount; ++i) {
            opened.push_back(client_->openWindow("Window " + std::to_string(i)));
        }
        if (!eventually([&] {
                const auto managed = windows.clientList();
                return std::all_of(opened.begin(), opened.end(), [&](xcb_window_t window) {
                    return std::find(managed.begin(), managed.end(), window) != managed.end();
                });
            })) {
            throw std::runtime_error("the window manager did not take the windows");
        }
        input_.movePointer(screenWidth / 2, screenHeight / 2);

        ChildProcess::Options options;
        options.environment = display_.environment();
        switcher_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/alttab", "-mk", "Control_L"}, options);

        // With the instructions seen, the program shows the panel at the pointer as it
        // starts; leaving it with the pointer hides it, as a user would.
        quillary_ = std::make_unique<QuillaryProgram>(display_, QuillaryProgram::Options{});
        if (!eventually([&] {
                panel_ = quillary_->findPanel(*connection_);
                return panel_ != XCB_NONE && input_.isViewable(panel_);
            })) {
            throw std::runtime_error("Quillary did not show its panel at start");
        }
        input_.movePointer(screenWidth - 1, screenHeight - 1);
        if (!eventually([&] { return !input_.isViewable(panel_); })) {
            throw std::runtime_error("the panel did not go when the pointer left it");
        }
        input_.movePointer(screenWidth / 2, screenHeight / 2);
        // Neither program says when it is ready for keys; alttab also grabs its keys late.
        std::this_thread::sleep_for(1s);
    }

    void measureMemory() {
        line("");
        line(
            format("Memory of Quillary, activated by the chord, shown, Escape, hidden "
                   "(RSS: VmRSS of /proc/<pid>/status, PSS: Pss of smaps_rollup; 1 MB = 10^6 "
                   "bytes); target at most %.0f MB, no growth from activation %d to %d:",
                   memoryLimitMB, firstSampledActivation, activations));
        const Memory atStart = memoryOf(quillary_->pid());
        line("  after start (start-up panel shown and hidden): " + describe(atStart));
        std::map<int, Memory> sampled;
        for (int activation = 1; activation <= activations; ++activation) {
            timer_->showPanel(panel_);
            if (activation % firstSampledActivation == 0) {
                sampled[activation] = memoryOf(quillary_->pid());
                line(format("  after %3d activations: ", activation) +
                     describe(sampled[activation]));
            }
        }
        const Memory& first = sampled[firstSampledActivation];
        const Memory& last = sampled[activations];
        std::string growth =
            format("  growth from %d to %d: RSS %+lld KiB", firstSampledActivation, activations,
                   static_cast<long long>(last.residentKiB - first.residentKiB));
        if (first.proportionalKiB && last.proportionalKiB) {
            growth += format(", PSS %+lld KiB", static_cast<long long>(*last.proportionalKiB -
                                                                       *first.proportionalKiB));
        }
        line(growth);
        const std::int64_t peak = std::max(atStart.residentKiB, last.residentKiB);
        line(format("  RSS at most %.0f MB: ", memoryLimitMB) +
             verdict(megabytes(peak) <= memoryLimitMB) +
             "; no growth of RSS: " + verdict(last.residentKiB <= first.residentKiB));
        line("  alttab for comparison: " + describe(memoryOf(switcher_->pid())));
    }

    void measureLatency() {
        line("");
        line(format(
            "Latency, %d runs of each program in turn after %d warm-up runs each: from "
            "the XTEST press of the last key (stamped once its request is flushed) to the "
            "window's MapNotify, and to the last DamageNotify of the drawing that follows "
            "it (over after %lld ms without drawing), both stamped when read; "
            "CLOCK_MONOTONIC in the bench.",
            timedRuns, warmUpRuns, static_cast<long long>(ActivationTimer::drawingQuiet.count())));
        for (int run = 0; run < warmUpRuns; ++run) {
            timer_->showPanel(panel_);
            timer_->showSwitcher(switcher_->pid());
        }
        std::vector<double> panelMapped, panelDrawn, switcherMapped, switcherDrawn;
        int atFinalSize = 0, withAllRows = 0;
        std::string exceptions;
        for (int run = 0; run < timedRuns; ++run) {
            auto showPanel = [&] {
                const ActivationTimer::Shown shown = timer_->showPanel(panel_);
                panelMapped.push_back(shown.mapped);
                panelDrawn.push_back(shown.drawn);
                if (shown.sizeWhenMapped == shown.sizeWhenDrawn) {
                    ++atFinalSize;
                } else {
                    exceptions += format(" run %d mapped at %ux%u, drawn at %ux%u;", run + 1,
                                         shown.sizeWhenMapped.width, shown.sizeWhenMapped.height,
                                         shown.sizeWhenDrawn.width, shown.sizeWhenDrawn.height);
                }
                if (shown.rowsWhenDrawn == windowCount) {
                    ++withAllRows;
                } else {
                    exceptions += format(" run %d showed %zu rows;", run + 1, shown.rowsWhenDrawn);
                }
            };
            auto showSwitcher = [&] {
                const ActivationTimer::Shown shown = timer_->showSwitcher(switcher_->pid());
                switcherMapped.push_back(shown.mapped);
                switcherDrawn.push_back(shown.drawn);
            };
            // Each program goes first in every other round, so neither always follows the other.
            if (run % 2 == 0) {
                showPanel();
                showSwitcher();
            } else {
                showSwitcher();
                showPanel();
            }
        }
        const Spread quillaryMapped = Spread::of(panelMapped);
        const Spread alttabMapped = Spread::of(switcherMapped);
        const Spread quillaryDrawn = Spread::of(panelDrawn);
        const Spread alttabDrawn = Spread::of(switcherDrawn);
        line("  Quillary, Control+Option+Shift (Shift last), its panel:");
        line("    mapped: " + quillaryMapped.describe("ms"));
        line("    drawn:  " + quillaryDrawn.describe("ms"));
        line(
            format("    mapped at the size it was drawn at in %d of %d runs, all %zu rows on the "
                   "screen once drawn in %d of %d%s",
                   atFinalSize, timedRuns, windowCount, withAllRows, timedRuns,
                   exceptions.empty() ? "" : (":" + exceptions).c_str()));
        line("  alttab -mk Control_L, Tab with Control held, its window:");
        line("    mapped: " + alttabMapped.describe("ms"));
        line("    drawn:  " + alttabDrawn.describe("ms"));
        const double ratio = quillaryMapped.median / alttabMapped.median;
        line(
            format("  ratio of medians Quillary/alttab, mapped: %.2f (target at most 1.0: %s; "
                   "aim 0.5: %s); drawn: %.2f",
                   ratio, verdict(ratio <= 1.0).c_str(), verdict(ratio <= 0.5).c_str(),
                   quillaryDrawn.median / alttabDrawn.median));
    }

    void measureIdle() {
        line("");
        line(
            format("Idle cost over %lld s with the panel hidden, %lld s after the last "
                   "activation (processor time: the process's CPU-time clock, and utime+stime "
                   "of /proc/<pid>/stat in whole ticks); target at most %.0f ms:",
                   static_cast<long long>(idlePeriod.count()),
                   static_cast<long long>(idleSettle.count()), idleLimitMilliseconds));
        std::this_thread::sleep_for(idleSettle);
        const pid_t pids[] = {quillary_->pid(), switcher_->pid()};
        ProcessorTime before[2], after[2];
        std::vector<ThreadActivity> threadsBefore = threadsOf(pids[0]);
        for (int i = 0; i < 2; ++i) before[i] = processorTimeOf(pids[i]);
        std::this_thread::sleep_for(idlePeriod);
        for (int i = 0; i < 2; ++i) after[i] = processorTimeOf(pids[i]);
        std::vector<ThreadActivity> threadsAfter = threadsOf(pids[0]);

        const char* names[] = {"Quillary", "alttab"};
        for (int i = 0; i < 2; ++i) {
            const double precise =
                static_cast<double>(after[i].nanoseconds - before[i].nanoseconds) / 1e6;
            const double ticks =
                static_cast<double>(after[i].tickNanoseconds - before[i].tickNanoseconds) / 1e6;
            std::string text =
                format("  %s: %.3f ms (in ticks: %.0f ms)", names[i], precise, ticks);
            if (i == 0) text += "; " + verdict(precise <= idleLimitMilliseconds);
            line(text);
        }
        // Wake-ups show a timer that polls even when the time it costs is small.
        std::string wakeUps = "  Quillary's threads woken while idle:";
        for (const ThreadActivity& later : threadsAfter) {
            ThreadActivity earlier;
            for (const ThreadActivity& thread : threadsBefore) {
                if (thread.id == later.id) earlier = thread;
            }
            if (later.sleeps == earlier.sleeps) continue;
            wakeUps += format(" %s (thread %d) %lld times, %.3f ms;", later.name.c_str(),
                              static_cast<int>(later.id),
                              static_cast<long long>(later.sleeps - earlier.sleeps),
                              static_cast<double>(later.nanoseconds - earlier.nanoseconds) / 1e6);
        }
        line(wakeUps.back() == ':' ? wakeUps + " none" : wakeUps);
    }

    PrivateDisplay display_;
    EventWatch watch_;
    TestInput input_;
    std::shared_ptr<platform::X11Connection> connection_;
    std::unique_ptr<ActivationTimer> timer_;
    std::unique_ptr<X11TestClient> client_;
    std::unique_ptr<ChildProcess> switcher_;
    std::unique_ptr<QuillaryProgram> quillary_;
    xcb_window_t panel_ = XCB_NONE;
    std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: quillary_bench [report-file]\n";
        return 2;
    }
    std::vector<std::string> report;
    try {
        report = Bench().run();
    } catch (const std::exception& error) {
        std::cerr << "bench: cannot measure: " << error.what() << '\n';
        return 1;
    }
    std::ostringstream text;
    for (const std::string& l : report) text << l << '\n';
    std::cout << text.str();
    if (argc == 2) {
        std::ofstream out(argv[1], std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            std::cerr << "bench: cannot write " << argv[1] << '\n';
            return 1;
        }
    }
    return 0;
}
