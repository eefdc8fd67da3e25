// The program's costs a user notices, measured on a private Xvfb display with openbox and
// twenty windows of the file viewer: how soon the program answers its first chord after
// starting and how much memory it keeps over many activations (against Qt's floor, the least
// a Qt Widgets program showing a window of the panel's size on the chord needs, started and
// activated the same way, with alttab beside it), how soon the chord shows the panel (against
// the alttab task switcher and openbox's own Alt+Tab popup, timed the same way on the same
// display, run for run in turn), first with those twenty windows and again once 300 windows of
// 30 other applications share the display; what a churn of windows costs while the panel
// shows, what it spends while idle, and what switching the panel's application through its
// menu leaves in its memory (MenuSwitches.h); what a window's title changing a hundred times a
// second costs it, and what one program with thousands of windows does (TitleChanges.cpp,
// ManyWindows.cpp). Google
// Benchmark does not fit here: each figure is one event of another process, timed from
// outside.
//
// Usage: quillary_bench [--only section,...] [report-file]
// The sections: latency, memory, churn, switches, idle, titles, many; start-up is always
// measured. Without --only, all of them.
#include <signal.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ActivationTimer.h"
#include "BuildPaths.h"
#include "EventWatch.h"
#include "ManyWindows.h"
#include "MenuSwitches.h"
#include "PanelRows.h"
#include "ProcessUsage.h"
#include "Report.h"
#include "Spread.h"
#include "TitleChanges.h"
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
// Tall enough for the panel's rows at the end of the churn (about 37 pixels each for 30
// windows): rows are counted on the screen, and a shorter one would cut the panel off.
constexpr int screenHeight = 1440;
constexpr std::size_t windowCount = 20;
constexpr std::size_t otherApplications = 30;
constexpr std::size_t windowsPerOtherApplication = 10;
constexpr std::size_t busyWindowCount =
    windowCount + otherApplications * windowsPerOtherApplication;
constexpr auto churnPeriod = 10s;
constexpr int churnWindowsPerSecond = 20;
constexpr int startUpRuns = 5;
constexpr int warmUpRuns = 2;
constexpr int timedRuns = 20;
constexpr int activations = 200;
constexpr int firstSampledActivation = 50;
constexpr auto idleSettle = 2s;
constexpr auto idlePeriod = 30s;
constexpr auto answerPatience = 15s;

// Start-up and memory against Qt's floor (bench/qtfloor), started and activated the same way:
// at most this many times the floor's, which no program on Qt Widgets can go under.
constexpr double qtFloorLimit = 1.1;
constexpr double idleLimitMilliseconds = 10.0;
constexpr double drawnRatioLimit = 0.3;
// Against the floor (bench/floor): drawn at most this many times the floor's, and a growth
// from few to many windows at most the floor's growth by this factor.
constexpr double floorDrawnLimit = 1.5;
constexpr double floorGrowthLimit = 1.1;
// How long a panel the chord asked for while Quillary was stopped may take to come once it
// runs again.
constexpr auto latePanel = 500ms;

double megabytes(std::int64_t kibibytes) { return static_cast<double>(kibibytes) * 1024 / 1e6; }

std::string describe(const Memory& memory) {
    std::string text = format("RSS %.2f MB (anonymous %.2f, files %.2f, shared memory %.2f)",
                              megabytes(memory.residentKiB), megabytes(memory.anonymousKiB),
                              megabytes(memory.fileKiB), megabytes(memory.sharedKiB));
    if (memory.proportionalKiB) text += format(", PSS %.2f MB", megabytes(*memory.proportionalKiB));
    if (memory.proportionalAmongKiB) {
        text += format(", PSS among the bench's processes %.2f MB",
                       megabytes(*memory.proportionalAmongKiB));
    }
    return text;
}

// The PSS the targets are held to: the one that does not move with the rest of the machine
// where it can be had.
std::optional<std::int64_t> steadyPSS(const Memory& memory) {
    return memory.proportionalAmongKiB ? memory.proportionalAmongKiB : memory.proportionalKiB;
}

const std::set<std::string> allSections = {"latency", "memory", "churn", "switches",
                                           "idle",    "titles", "many"};

class Bench {
public:
    explicit Bench(std::set<std::string> sections)
        : sections_(std::move(sections)),
          display_({.windowManager = true, .width = screenWidth, .height = screenHeight}),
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
        const bool latency = selected("latency");
        Latencies few;
        if (latency) {
            progress(format("%d runs of each program for the latency with %zu windows",
                            warmUpRuns + timedRuns, windowCount));
            few = measureLatency(windowCount);
        }
        if (latency || selected("memory")) {
            progress(format("opening %zu windows of %zu other applications",
                            busyWindowCount - windowCount, otherApplications));
            openOtherApplications();
        }
        if (latency) {
            progress(format("%d runs of each program for the latency with %zu windows",
                            warmUpRuns + timedRuns, busyWindowCount));
            reportGrowth(few, measureLatency(busyWindowCount));
        }
        if (selected("memory")) {
            progress(format("%d activations for the memory", activations));
            measureMemory();
        }
        if (selected("churn")) {
            progress("churn of windows while the panel shows");
            measureChurn();
        }
        if (selected("switches")) {
            progress(format("%d application switches through the panel's menu",
                            MenuSwitches::switches));
            MenuSwitches switches(display_, connection_, input_, *timer_);
            switches.openApplications();
            for (const std::string& text : switches.measure(quillary_->pid(), panel_)) line(text);
        }
        if (selected("idle")) {
            progress(format("%lld idle seconds", static_cast<long long>(idlePeriod.count())));
            measureIdle();
        }
        Stage stage{display_, connection_, watch_, input_, *timer_, quillary_->pid(), panel_,
                    *client_, [this](const std::string& text) { line(text); }};
        if (selected("titles")) {
            progress("title changes, the panel hidden and shown");
            measureTitleChanges(stage);
        }
        // Last: its thousands of windows stay.
        if (selected("many")) measureManyWindows(stage);
        line("");
        line("Load average (1 min) after: " + systemLoad());
        return lines_;
    }

private:
    bool selected(const std::string& section) const { return sections_.contains(section); }
    void line(const std::string& text) { lines_.push_back(text); }
    static void progress(const std::string& text) { std::cerr << "bench: " << text << '\n'; }

    static std::string now() {
        const std::time_t time = std::time(nullptr);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&time));
        return text;
    }

    bool eventually(const std::function<bool()>& condition) {
        return connection_->waitUntil(condition,
                                      platform::X11Connection::Clock::now() + answerPatience);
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
        auto any = [](xcb_window_t) { return true; };
        // One start says little on a busy machine: each program starts several times in turn
        // and the last ones started stay for the rest of the bench. Qt's floor, which would
        // answer the panel's chord too, runs for its own starts only.
        std::vector<double> switcherStarts, quillaryStarts, qtFloorStarts;
        for (int run = 1; run <= startUpRuns; ++run) {
            quillary_.reset();
            switcher_.reset();
            switcherStarts.push_back(timer_->timeStartUp(
                [&] {
                    switcher_ = std::make_unique<ChildProcess>(
                        std::vector<std::string>{"/usr/bin/alttab", "-mk", "Control_L"}, options);
                    return switcher_->pid();
                },
                {XKB_KEY_Control_L}, XKB_KEY_Tab, any));
            std::this_thread::sleep_for(1s);

            // With the instructions seen, the program shows the panel at the pointer as it
            // starts (the chord pressed meanwhile shows it too).
            quillaryStarts.push_back(timer_->timeStartUp(
                [&] {
                    quillary_ =
                        std::make_unique<QuillaryProgram>(display_, QuillaryProgram::Options{});
                    return quillary_->pid();
                },
                {XKB_KEY_Control_L, XKB_KEY_Alt_L}, XKB_KEY_Shift_L,
                [&](xcb_window_t window) { return window == quillary_->findPanel(*connection_); }));
            if (!eventually([&] {
                    panel_ = quillary_->findPanel(*connection_);
                    return panel_ != XCB_NONE && input_.isViewable(panel_);
                })) {
                throw std::runtime_error("Quillary did not show its panel at start");
            }
            const platform::X11Rect frame = platform::X11Windows{*connection_}.frame(panel_);
            panelSize_ = {static_cast<std::uint16_t>(frame.width),
                          static_cast<std::uint16_t>(frame.height)};
            // Shown by the chord rather than at start, it waits for Escape instead.
            timer_->hidePanel(panel_);

            qtFloorStarts.push_back(whileQuillaryStopped([&] {
                std::unique_ptr<ChildProcess> floor;
                const double time = timer_->timeStartUp(
                    [&] {
                        floor = std::make_unique<ChildProcess>(
                            qtFloorArguments(true), floorOptions());
                        return floor->pid();
                    },
                    {XKB_KEY_Control_L, XKB_KEY_Alt_L}, XKB_KEY_Shift_L, any);
                floor->terminate();
                return time;
            }));
        }
        const Spread quillaryStart = Spread::of(quillaryStarts);
        const Spread qtFloorStart = Spread::of(qtFloorStarts);
        const Spread switcherStart = Spread::of(switcherStarts);
        line("");
        line(format(
            "Start-up, from the start of the process (with %zu windows on the display) to the "
            "MapNotify of the first window that answers its chord, pressed every 10 ms "
            "(Quillary shows its panel at start without it), %d starts of each in turn; Qt's "
            "floor started with nothing shown before, its window of the panel's size (%ux%u), "
            "Quillary stopped meanwhile:",
            windowCount, startUpRuns, panelSize_.width, panelSize_.height));
        line("  Quillary:    " + quillaryStart.describe("ms"));
        line("  Qt's floor:  " + qtFloorStart.describe("ms"));
        line("  alttab:      " + switcherStart.describe("ms"));
        const double ratio = quillaryStart.median / qtFloorStart.median;
        line(format("  ratio of medians Quillary/Qt's floor %.2f (target at most %.1f: %s); "
                    "Quillary/alttab %.2f, for comparison",
                    ratio, qtFloorLimit, verdict(ratio <= qtFloorLimit).c_str(),
                    quillaryStart.median / switcherStart.median));
        input_.movePointer(screenWidth / 2, screenHeight / 2);
        // Neither program says when it is ready for keys; alttab also grabs its keys late.
        std::this_thread::sleep_for(1s);
    }

    void measureMemory() {
        line("");
        line(format(
            "Memory after activations by the chord, each shown and hidden again (Escape for "
            "Quillary's panel, the keys released for Qt's floor), %zu windows on the display "
            "(RSS: VmRSS of /proc/<pid>/status; PSS: Pss of smaps_rollup, which divides a "
            "shared page among every process on the machine that maps it, so that it falls "
            "while unrelated programs using the same libraries run; PSS among the bench's "
            "processes: each page divided only among its mappings in this benchmark and what "
            "it started (display, window manager, clients, alttab, and of Quillary and Qt's "
            "floor the one measured only), the same from run to run, where the kernel shows "
            "page frames; 1 MB = 10^6 bytes); targets: RSS and PSS (among the bench's "
            "processes where measured) after %d activations at most %.1f times Qt's floor's, "
            "started and activated the same way in the same run, and no growth of Quillary's "
            "RSS from activation %d to %d:",
            busyWindowCount, activations, qtFloorLimit, firstSampledActivation, activations));
        line("  Quillary:");
        const std::map<int, Memory> quillary =
            sampleActivations(quillary_->pid(), std::nullopt, [&] { timer_->showPanel(panel_); });
        const auto quillaryMappings = residentByMapping(quillary_->pid());
        line(format("  Qt's floor, a window of the panel's size (%ux%u), started with nothing "
                    "shown before the first chord (Quillary stopped meanwhile):",
                    panelSize_.width, panelSize_.height));
        progress(format("%d activations of Qt's floor for the memory", activations));
        const auto [floor, floorMappings] = whileQuillaryStopped([&] {
            ChildProcess program(qtFloorArguments(true), floorOptions());
            const xcb_window_t window = floorWindow(program);
            std::map<int, Memory> sampled = sampleActivations(
                program.pid(), quillary_->pid(), [&] { timer_->showFloor(window); });
            auto mappings = residentByMapping(program.pid());
            program.terminate();
            return std::pair(std::move(sampled), std::move(mappings));
        });
        auto growth = [](const std::map<int, Memory>& sampled) {
            const Memory& first = sampled.at(firstSampledActivation);
            const Memory& last = sampled.at(activations);
            std::string text = format("RSS %+lld KiB",
                                      static_cast<long long>(last.residentKiB - first.residentKiB));
            if (steadyPSS(first) && steadyPSS(last)) {
                text += format(", PSS %+lld KiB",
                               static_cast<long long>(*steadyPSS(last) - *steadyPSS(first)));
            }
            return text;
        };
        line(format("  growth from %d to %d: Quillary ", firstSampledActivation, activations) +
             growth(quillary) + "; Qt's floor " + growth(floor));
        const Memory& last = quillary.at(activations);
        const Memory& floorLast = floor.at(activations);
        const double rss =
            static_cast<double>(last.residentKiB) / static_cast<double>(floorLast.residentKiB);
        std::string ratios = format(
            "  ratio Quillary/Qt's floor after %d activations: RSS %.2f (target at most %.1f: %s)",
            activations, rss, qtFloorLimit, verdict(rss <= qtFloorLimit).c_str());
        if (steadyPSS(last) && steadyPSS(floorLast)) {
            const double pss =
                static_cast<double>(*steadyPSS(last)) / static_cast<double>(*steadyPSS(floorLast));
            ratios += format("; PSS %.2f (target at most %.1f: %s)", pss, qtFloorLimit,
                             verdict(pss <= qtFloorLimit).c_str());
        }
        if (last.proportionalAmongKiB && last.proportionalKiB && floorLast.proportionalKiB) {
            ratios += format("; PSS of smaps_rollup %.2f",
                             static_cast<double>(*last.proportionalKiB) /
                                 static_cast<double>(*floorLast.proportionalKiB));
        }
        line(ratios + "; no growth of Quillary's RSS: " +
             verdict(last.residentKiB <= quillary.at(firstSampledActivation).residentKiB));
        line(whereQuillaryExceeds(quillaryMappings, floorMappings));
        line("  alttab for comparison: " +
             describe(memoryOf(switcher_->pid(), processTree(::getpid()))));
    }

    // What stands between Quillary's RSS and Qt's floor's: the mappings whose resident size
    // differs most, each with both sizes.
    static std::string whereQuillaryExceeds(const std::map<std::string, std::int64_t>& quillary,
                                            const std::map<std::string, std::int64_t>& floor) {
        constexpr std::size_t shown = 12;
        std::vector<std::pair<std::int64_t, std::string>> differences;
        std::set<std::string> names;
        for (const auto& [name, kibibytes] : quillary) names.insert(name);
        for (const auto& [name, kibibytes] : floor) names.insert(name);
        auto of = [](const std::map<std::string, std::int64_t>& mappings, const std::string& name) {
            const auto found = mappings.find(name);
            return found == mappings.end() ? std::int64_t{0} : found->second;
        };
        for (const std::string& name : names) {
            differences.emplace_back(of(quillary, name) - of(floor, name), name);
        }
        std::sort(differences.begin(), differences.end(), [](const auto& a, const auto& b) {
            return std::abs(a.first) > std::abs(b.first);
        });
        std::string text = format(
            "  RSS by mapping (smaps), the %zu largest differences, Quillary's KiB against Qt's "
            "floor's:",
            shown);
        for (std::size_t i = 0; i < std::min(shown, differences.size()); ++i) {
            const std::string& name = differences[i].second;
            // A path says enough by its last part.
            const std::string shortName = name.substr(name.rfind('/') + 1);
            text += format(" %s %lld/%lld;", shortName.c_str(),
                           static_cast<long long>(of(quillary, name)),
                           static_cast<long long>(of(floor, name)));
        }
        return text;
    }

    // The memory of `pid` before the activations `activate` makes and after every
    // firstSampledActivation-th of them, each a line of the report, by the number of
    // activations made. `without`: a process of the bench counted as no sharer of pages, as
    // if it were not running.
    std::map<int, Memory> sampleActivations(pid_t pid, std::optional<pid_t> without,
                                            const std::function<void()>& activate) {
        auto sample = [&] {
            std::vector<pid_t> sharers = processTree(::getpid());
            if (without) std::erase(sharers, *without);
            return memoryOf(pid, sharers);
        };
        std::map<int, Memory> sampled{{0, sample()}};
        line("    before the activations: " + describe(sampled[0]));
        for (int activation = 1; activation <= activations; ++activation) {
            try {
                activate();
            } catch (const std::runtime_error& error) {
                throw std::runtime_error(std::string(error.what()) + " at activation " +
                                         std::to_string(activation));
            }
            if (activation % firstSampledActivation == 0) {
                sampled[activation] = sample();
                line(format("    after %3d activations: ", activation) +
                     describe(sampled[activation]));
            }
        }
        return sampled;
    }

    struct Latencies {
        Spread quillaryMapped, quillaryDrawn, alttabMapped, alttabDrawn, openboxMapped,
            openboxDrawn, floorMapped, floorDrawn, qtFloorMapped, qtFloorDrawn;
    };

    // What `measure` returns, measured with Quillary stopped: a floor program answers the
    // panel's chord, which Quillary would answer too.
    template <typename Measure>
    std::invoke_result_t<Measure&> whileQuillaryStopped(Measure&& measure) {
        struct Stopped {
            pid_t pid;
            explicit Stopped(pid_t p) : pid(p) { ::kill(pid, SIGSTOP); }
            ~Stopped() { ::kill(pid, SIGCONT); }
        };
        std::optional<std::invoke_result_t<Measure&>> measured;
        {
            Stopped stopped{quillary_->pid()};
            measured.emplace(measure());
        }
        // Quillary takes in the chords pressed while it was stopped: its panel, should it come,
        // goes again before anything else is timed.
        const auto panel = watch_.waitFor(
            [&](const EventWatch::Event& event) {
                return event.type == XCB_MAP_NOTIFY && event.window == panel_;
            },
            latePanel);
        if (panel) timer_->hidePanel(panel_);
        return std::move(*measured);
    }

    ChildProcess::Options floorOptions() const {
        ChildProcess::Options options;
        options.environment = display_.environment();
        options.outputDescriptor = 1;
        return options;
    }

    // Qt's floor with a window of the panel's size; `cold`: nothing shown before the chord.
    std::vector<std::string> qtFloorArguments(bool cold) const {
        std::vector<std::string> arguments{build_paths::qtFloorProgram};
        if (cold) arguments.emplace_back("--cold");
        arguments.push_back(std::to_string(panelSize_.width));
        arguments.push_back(std::to_string(panelSize_.height));
        return arguments;
    }

    // The window a floor program said it shows on the chord.
    static xcb_window_t floorWindow(ChildProcess& floor) {
        const std::optional<std::string> said = floor.readLine(answerPatience);
        if (!said || said->rfind("window ", 0) != 0) {
            throw std::runtime_error("the floor program did not start");
        }
        return static_cast<xcb_window_t>(std::stoul(said->substr(7)));
    }

    // A floor program (`program`: the xcb floor or Qt's) shows its window on the panel's chord:
    // it runs for its own run only.
    ActivationTimer::Shown showFloor(const char* program) {
        return whileQuillaryStopped([&] {
            ChildProcess floor({program, std::to_string(panelSize_.width),
                                std::to_string(panelSize_.height)},
                               floorOptions());
            const ActivationTimer::Shown shown = timer_->showFloor(floorWindow(floor));
            floor.terminate();
            return shown;
        });
    }

    // The panel, alttab and openbox's popup, each shown in turn, the order rotating by round.
    Latencies measureLatency(std::size_t windowsOnDisplay) {
        line("");
        line(format(
            "Latency with %zu windows on the display, %d runs of each program in turn after %d "
            "warm-up runs each: from the XTEST press of the last key (stamped once its request "
            "is flushed) to the window's MapNotify, and to the last DamageNotify of the "
            "drawing that follows it (over after %lld ms without drawing), both stamped when "
            "read; CLOCK_MONOTONIC in the bench.",
            windowsOnDisplay, timedRuns, warmUpRuns,
            static_cast<long long>(ActivationTimer::drawingQuiet.count())));
        for (int run = 0; run < warmUpRuns; ++run) {
            panelSize_ = timer_->showPanel(panel_).sizeWhenDrawn;
            timer_->showSwitcher(switcher_->pid());
            timer_->showWindowManagerPopup();
            showFloor(build_paths::floorProgram);
            showFloor(build_paths::qtFloorProgram);
        }
        std::vector<double> panelMapped, panelDrawn, switcherMapped, switcherDrawn, popupMapped,
            popupDrawn, floorMapped, floorDrawn, qtFloorMapped, qtFloorDrawn;
        int atFinalSize = 0, withAllRows = 0;
        int cutOff[5] = {0, 0, 0, 0, 0};
        std::string exceptions;
        for (int run = 0; run < timedRuns; ++run) {
            auto showPanel = [&] {
                const ActivationTimer::Shown shown = timer_->showPanel(panel_);
                cutOff[0] += shown.cutOff;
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
                cutOff[1] += shown.cutOff;
                switcherMapped.push_back(shown.mapped);
                switcherDrawn.push_back(shown.drawn);
            };
            auto showPopup = [&] {
                const ActivationTimer::Shown shown = timer_->showWindowManagerPopup();
                cutOff[2] += shown.cutOff;
                popupMapped.push_back(shown.mapped);
                popupDrawn.push_back(shown.drawn);
            };
            auto showTheFloor = [&] {
                const ActivationTimer::Shown shown = showFloor(build_paths::floorProgram);
                cutOff[3] += shown.cutOff;
                floorMapped.push_back(shown.mapped);
                floorDrawn.push_back(shown.drawn);
            };
            auto showTheQtFloor = [&] {
                const ActivationTimer::Shown shown = showFloor(build_paths::qtFloorProgram);
                cutOff[4] += shown.cutOff;
                qtFloorMapped.push_back(shown.mapped);
                qtFloorDrawn.push_back(shown.drawn);
            };
            // Each program goes first in every fifth round, so none always follows another.
            const std::function<void()> order[] = {showPanel, showSwitcher, showPopup,
                                                   showTheFloor, showTheQtFloor};
            for (int i = 0; i < 5; ++i) order[(run + i) % 5]();
        }
        const Latencies latencies{Spread::of(panelMapped),    Spread::of(panelDrawn),
                                  Spread::of(switcherMapped), Spread::of(switcherDrawn),
                                  Spread::of(popupMapped),    Spread::of(popupDrawn),
                                  Spread::of(floorMapped),    Spread::of(floorDrawn),
                                  Spread::of(qtFloorMapped),  Spread::of(qtFloorDrawn)};
        line(
            format("  drawing still going on %lld ms after the map (cut off there) in runs of "
                   "Quillary %d, alttab %d, openbox %d, the floor %d, Qt's floor %d",
                   static_cast<long long>(ActivationTimer::drawingLimit.count()), cutOff[0],
                   cutOff[1], cutOff[2], cutOff[3], cutOff[4]));
        line("  Quillary, Control+Option+Shift (Shift last), its panel:");
        line("    mapped: " + latencies.quillaryMapped.describe("ms"));
        line("    drawn:  " + latencies.quillaryDrawn.describe("ms"));
        line(
            format("    mapped at the size it was drawn at in %d of %d runs, all %zu rows on the "
                   "screen once drawn in %d of %d%s",
                   atFinalSize, timedRuns, windowCount, withAllRows, timedRuns,
                   exceptions.empty() ? "" : (":" + exceptions).c_str()));
        line("  alttab -mk Control_L, Tab with Control held, its window:");
        line("    mapped: " + latencies.alttabMapped.describe("ms"));
        line("    drawn:  " + latencies.alttabDrawn.describe("ms"));
        line("  openbox, Tab with Alt held, its cycling popup:");
        line("    mapped: " + latencies.openboxMapped.describe("ms"));
        line("    drawn:  " + latencies.openboxDrawn.describe("ms"));
        line(format("  the floor, Quillary's chord, a window of the panel's size (%ux%u) mapped and "
                    "filled with one image (Quillary stopped meanwhile):",
                    panelSize_.width, panelSize_.height));
        line("    mapped: " + latencies.floorMapped.describe("ms"));
        line("    drawn:  " + latencies.floorDrawn.describe("ms"));
        line("  Qt's floor, the same on Qt Widgets' own path: a frameless tool window of that size "
             "shown and painted with one image:");
        line("    mapped: " + latencies.qtFloorMapped.describe("ms"));
        line("    drawn:  " + latencies.qtFloorDrawn.describe("ms"));
        const double mapped = latencies.quillaryMapped.median / latencies.alttabMapped.median;
        const double drawn = latencies.quillaryDrawn.median / latencies.alttabDrawn.median;
        line(
            format("  ratio of medians Quillary/alttab, mapped: %.2f (target at most 1.0: %s; "
                   "aim 0.5: %s); drawn: %.2f (target at most %.1f: %s)",
                   mapped, verdict(mapped <= 1.0).c_str(), verdict(mapped <= 0.5).c_str(), drawn,
                   drawnRatioLimit, verdict(drawn <= drawnRatioLimit).c_str()));
        const double mappedToPopup =
            latencies.quillaryMapped.median / latencies.openboxMapped.median;
        std::string toPopup =
            format("  ratio of medians Quillary/openbox, mapped: %.2f", mappedToPopup);
        if (windowsOnDisplay == busyWindowCount) {
            toPopup += " (target at most 1.0: " + verdict(mappedToPopup <= 1.0) + ")";
        }
        line(toPopup + format("; drawn: %.2f",
                              latencies.quillaryDrawn.median / latencies.openboxDrawn.median));
        const double drawnToFloor = latencies.quillaryDrawn.median / latencies.floorDrawn.median;
        line(format("  ratio of medians Quillary/floor, mapped: %.2f; drawn: %.2f (target at most "
                    "%.1f: %s)",
                    latencies.quillaryMapped.median / latencies.floorMapped.median, drawnToFloor,
                    floorDrawnLimit, verdict(drawnToFloor <= floorDrawnLimit).c_str()));
        line(format("  ratio of medians Quillary/Qt's floor, mapped: %.2f; drawn: %.2f; Qt's "
                    "floor/the floor, mapped: %.2f; drawn: %.2f",
                    latencies.quillaryMapped.median / latencies.qtFloorMapped.median,
                    latencies.quillaryDrawn.median / latencies.qtFloorDrawn.median,
                    latencies.qtFloorMapped.median / latencies.floorMapped.median,
                    latencies.qtFloorDrawn.median / latencies.floorDrawn.median));
        return latencies;
    }

    void openOtherApplications() {
        platform::X11Windows windows{*connection_};
        std::vector<xcb_window_t> opened;
        for (std::size_t application = 1; application <= otherApplications; ++application) {
            others_.push_back(std::make_unique<X11TestClient>(display_));
            X11TestClient::WindowOptions options;
            options.instanceName = "other-" + std::to_string(application);
            options.className = "Other" + std::to_string(application);
            for (std::size_t i = 1; i <= windowsPerOtherApplication; ++i) {
                opened.push_back(others_.back()->openWindow(
                    format("Other %zu window %zu", application, i), options));
            }
        }
        if (!eventually([&] {
                const auto managed = windows.clientList();
                return std::all_of(opened.begin(), opened.end(), [&](xcb_window_t window) {
                    return std::find(managed.begin(), managed.end(), window) != managed.end();
                });
            })) {
            throw std::runtime_error("the window manager did not take the other windows");
        }
        // The listed application's windows in front again, as after a user's last look at it.
        std::this_thread::sleep_for(1s);
        // Quillary reads each new window as it hears of it: a chord taken in before it has
        // caught up may show the panel only for a later change of the frontmost application
        // to take it away again, undrawn.
        if (!settled(quillary_->pid(), 30s)) {
            throw std::runtime_error("Quillary did not settle after the other windows opened");
        }
    }

    void reportGrowth(const Latencies& few, const Latencies& many) {
        line("");
        line(format("Growth from %zu to %zu windows on the display (ratio of medians):",
                    windowCount, busyWindowCount));
        const double drawn = many.quillaryDrawn.median / few.quillaryDrawn.median;
        const double floorDrawn = many.floorDrawn.median / few.floorDrawn.median;
        line(format("  Quillary mapped %.2f, drawn %.2f (target at most the floor's drawn growth "
                    "times %.1f, %.2f: %s)",
                    many.quillaryMapped.median / few.quillaryMapped.median, drawn,
                    floorGrowthLimit, floorDrawn * floorGrowthLimit,
                    verdict(drawn <= floorDrawn * floorGrowthLimit).c_str()));
        line(format("  alttab mapped %.2f, drawn %.2f",
                    many.alttabMapped.median / few.alttabMapped.median,
                    many.alttabDrawn.median / few.alttabDrawn.median));
        line(format("  openbox mapped %.2f, drawn %.2f",
                    many.openboxMapped.median / few.openboxMapped.median,
                    many.openboxDrawn.median / few.openboxDrawn.median));
        line(format("  the floor mapped %.2f, drawn %.2f",
                    many.floorMapped.median / few.floorMapped.median, floorDrawn));
        line(format("  Qt's floor mapped %.2f, drawn %.2f",
                    many.qtFloorMapped.median / few.qtFloorMapped.median,
                    many.qtFloorDrawn.median / few.qtFloorDrawn.median));
    }

    // While the panel shows, windows of the listed application come and go; once they stop,
    // the panel must list exactly those that are left.
    void measureChurn() {
        constexpr auto step = 100ms;
        constexpr int perStep = churnWindowsPerSecond / 10;
        line("");
        line(format(
            "Churn: the panel shown, %d windows of the listed application opened and %d "
            "closed per second for %lld s (each closed about half a second after it opened):",
            churnWindowsPerSecond, churnWindowsPerSecond,
            static_cast<long long>(churnPeriod.count())));
        timer_->showPanelAndKeep(panel_);
        const ProcessorTime before = processorTimeOf(quillary_->pid());
        std::deque<xcb_window_t> churned;
        int opened = 0;
        const auto end = std::chrono::steady_clock::now() + churnPeriod;
        for (auto next = std::chrono::steady_clock::now(); next < end; next += step) {
            std::this_thread::sleep_until(next);
            for (int i = 0; i < perStep; ++i) {
                churned.push_back(client_->openWindow("Churned " + std::to_string(++opened)));
                if (churned.size() > static_cast<std::size_t>(churnWindowsPerSecond / 2)) {
                    client_->destroy(churned.front());
                    churned.pop_front();
                }
            }
        }
        const ProcessorTime during = processorTimeOf(quillary_->pid());
        // The window manager and the panel take their time to follow the last changes.
        std::this_thread::sleep_for(2s);
        const ProcessorTime after = processorTimeOf(quillary_->pid());
        platform::X11Windows windows{*connection_};
        std::size_t existing = 0;
        for (xcb_window_t window : windows.clientList()) {
            const auto pid = windows.pid(window);
            if (pid && *pid == client_->pid()) ++existing;
        }
        // A new window the window manager puts in front takes the panel away, as any change
        // of the frontmost application does: then the chord shows it again to count the rows.
        const bool stillShown = input_.isViewable(panel_);
        if (!stillShown) timer_->showPanelAndKeep(panel_);
        std::this_thread::sleep_for(500ms);
        const std::size_t rows = rowsOnScreen(connection_->xcb(), windows.frame(panel_));
        line(
            format("  Quillary's processor time: %.1f ms during the churn, %.1f ms in the 2 s "
                   "after it",
                   static_cast<double>(during.nanoseconds - before.nanoseconds) / 1e6,
                   static_cast<double>(after.nanoseconds - during.nanoseconds) / 1e6));
        line(
            format("  panel still shown after the churn: %s; rows on the screen 2 s after "
                   "(shown again by the chord if it had gone): %zu; windows of the application "
                   "that exist: %zu; %s",
                   stillShown ? "yes" : "no", rows, existing, verdict(rows == existing).c_str()));
        timer_->hidePanel(panel_);
        for (xcb_window_t window : churned) client_->destroy(window);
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
        // A thread that ends while idle (a pool's worker that expires) spends its time on its
        // way out, in the process's figure but in no thread's above.
        std::map<std::string, int> ended;
        for (const ThreadActivity& earlier : threadsBefore) {
            const bool stays = std::any_of(threadsAfter.begin(), threadsAfter.end(),
                                           [&](const auto& later) { return later.id == earlier.id; });
            if (!stays) ++ended[earlier.name];
        }
        std::string endings = "  Quillary's threads that ended while idle:";
        for (const auto& [name, count] : ended) endings += format(" %s %d;", name.c_str(), count);
        line(ended.empty() ? endings + " none" : endings);
    }

    std::set<std::string> sections_;
    PrivateDisplay display_;
    EventWatch watch_;
    TestInput input_;
    std::shared_ptr<platform::X11Connection> connection_;
    std::unique_ptr<ActivationTimer> timer_;
    std::unique_ptr<X11TestClient> client_;
    std::vector<std::unique_ptr<X11TestClient>> others_;
    std::unique_ptr<ChildProcess> switcher_;
    std::unique_ptr<QuillaryProgram> quillary_;
    xcb_window_t panel_ = XCB_NONE;
    // The panel's size as last drawn, which the floors' windows take.
    EventWatch::Size panelSize_;
    std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* usage = "usage: quillary_bench [--only section,...] [report-file]\n";
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::set<std::string> sections = allSections;
    if (!arguments.empty() && arguments.front() == "--only") {
        if (arguments.size() < 2) {
            std::cerr << usage;
            return 2;
        }
        sections.clear();
        std::istringstream names(arguments[1]);
        for (std::string name; std::getline(names, name, ',');) {
            if (!allSections.contains(name)) {
                std::cerr << "bench: no section \"" << name << "\"; the sections: latency, "
                          << "memory, churn, switches, idle, titles, many\n";
                return 2;
            }
            sections.insert(name);
        }
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (!arguments.empty() && (arguments.front() == "--help" || arguments.front() == "-h")) {
        std::cout << usage;
        return 0;
    }
    // An option it does not know is no report file: a mistyped option would run the whole
    // benchmark and write its report under that name.
    if (arguments.size() > 1 || (!arguments.empty() && arguments.front().starts_with('-'))) {
        std::cerr << usage;
        return 2;
    }
    std::vector<std::string> report;
    try {
        report = Bench(std::move(sections)).run();
    } catch (const std::exception& error) {
        std::cerr << "bench: cannot measure: " << error.what() << '\n';
        return 1;
    }
    std::ostringstream text;
    for (const std::string& l : report) text << l << '\n';
    std::cout << text.str();
    if (!arguments.empty()) {
        std::ofstream out(arguments.front(), std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            std::cerr << "bench: cannot write " << arguments.front() << '\n';
            return 1;
        }
    }
    return 0;
}
