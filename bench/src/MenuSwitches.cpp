#include "MenuSwitches.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>

#include "PanelRows.h"
#include "ProcessUsage.h"
#include "e2e/Dispatch.h"
#include "e2e/PanelProbes.h"
#include "e2e/QuillaryProgram.h"
#include "platform/x11/X11Windows.h"

namespace quillary::bench {
namespace {

using namespace std::chrono_literals;

// Bounds a failing run only.
constexpr auto menuPatience = 15s;

// The applications switched between, each with another number of windows, so that the rows
// tell which one the panel shows. Their names come before any other application's in the
// menu's order (the file viewer's "Test Viewer", the other benchmarks' "Other..."), so that
// the n-th entry of the menu is the n-th of them.
struct Switched {
    const char* name;
    std::size_t windows;
};
constexpr Switched switched[] = {{"Alder", 2}, {"Birch", 3}, {"Cedar", 4}};
constexpr int switchedCount = static_cast<int>(std::size(switched));

// How long a click on the menu's button may take to open the menu before the switch is made
// anew, and how often a switch is made anew (the panel gone away or the click lost).
constexpr auto menuOpening = 3s;
constexpr int maximumAttempts = 3;

// Where the menu's button is in the panel: its middle, below the panel's padding.
constexpr int menuButtonY = 30;

}  // namespace

MenuSwitches::MenuSwitches(const e2e::PrivateDisplay& display,
                           std::shared_ptr<platform::X11Connection> connection,
                           e2e::TestInput& input, ActivationTimer& timer)
    : display_(display), connection_(std::move(connection)), input_(input), timer_(timer) {}

void MenuSwitches::openApplications() {
    std::vector<xcb_window_t> opened;
    for (const Switched& application : switched) {
        applications_.push_back(std::make_unique<e2e::X11TestClient>(display_));
        e2e::X11TestClient::WindowOptions options;
        options.className = application.name;
        options.instanceName = application.name;
        for (std::size_t i = 1; i <= application.windows; ++i) {
            opened.push_back(applications_.back()->openWindow(
                std::string(application.name) + " " + std::to_string(i), options));
        }
    }
    platform::X11Windows windows{*connection_};
    if (!connection_->waitUntil(
            [&] {
                const auto managed = windows.clientList();
                return std::all_of(opened.begin(), opened.end(), [&](xcb_window_t window) {
                    return std::find(managed.begin(), managed.end(), window) != managed.end();
                });
            },
            platform::X11Connection::Clock::now() + menuPatience)) {
        throw std::runtime_error("the window manager did not take the switched applications");
    }
}

bool MenuSwitches::choose(pid_t quillary, xcb_window_t panel, int entry, std::size_t rows) {
    auto within = [&](const std::function<bool()>& condition) {
        return e2e::dispatchUntil(*connection_, condition, menuPatience);
    };
    platform::X11Windows windows{*connection_};
    auto menu = [&] { return e2e::QuillaryProgram::findPopup(*connection_, quillary, panel); };
    // A click of an attempt before may have opened the menu only after that attempt gave up.
    if (menu() == XCB_NONE) {
        const platform::X11Rect frame = windows.frame(panel);
        input_.click(frame.x + static_cast<int>(frame.width) / 2, frame.y + menuButtonY);
        // A click that comes while Quillary takes in windows just opened may be lost with the
        // panel taken away and shown again meanwhile: then the switch is made anew.
        if (!e2e::dispatchUntil(
                *connection_, [&] { return menu() != XCB_NONE || !input_.isViewable(panel); },
                menuOpening)) {
            return false;
        }
        if (menu() == XCB_NONE) return false;
    }
    // The menu takes the keys once the program has handled the click that opened it: its
    // answer to a ping sent now comes after that.
    static std::uint32_t serial = 0;
    const std::uint32_t sent = ++serial;
    std::uint32_t answered = 0;
    const platform::X11Subscription answers =
        connection_->subscribe([&](const xcb_generic_event_t& event) {
            if (auto got = e2e::pingAnswer(*connection_, event)) answered = std::max(answered, *got);
        });
    e2e::sendPing(*connection_, panel, sent);
    if (!within([&] { return answered >= sent; })) {
        throw std::runtime_error("Quillary did not answer while its menu opened");
    }
    for (int i = 0; i < entry; ++i) input_.type(XKB_KEY_Down);
    input_.type(XKB_KEY_Return);
    if (!within([&] { return menu() == XCB_NONE; })) {
        throw std::runtime_error("the application menu did not close");
    }
    std::size_t shown = 0;
    if (!within([&] {
            if (!input_.isViewable(panel)) return true;
            shown = rowsOnScreen(connection_->xcb(), windows.frame(panel));
            return shown == rows;
        })) {
        throw std::runtime_error("the panel showed " + std::to_string(shown) + " rows, not " +
                                 std::to_string(rows) + ", after the choice of menu entry " +
                                 std::to_string(entry));
    }
    return input_.isViewable(panel);
}

std::vector<std::string> MenuSwitches::measure(pid_t quillary, xcb_window_t panel) {
    connection_->selectEvents(connection_->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    timer_.showPanelAndKeep(panel);
    std::map<int, std::int64_t> resident{{0, memoryOf(quillary).residentKiB}};
    int shownAgain = 0, madeAnew = 0;
    for (int made = 1; made <= switches; ++made) {
        const int which = (made - 1) % switchedCount;
        try {
            // Another application coming to the front (one of those just opened, say) takes
            // the panel away, as it would from a user; the chord shows it again, and the
            // switch is made anew.
            for (int attempt = 1;; ++attempt) {
                if (attempt > maximumAttempts) {
                    throw std::runtime_error("the panel kept going away or the menu did not open");
                }
                if (!input_.isViewable(panel)) {
                    timer_.showPanelAndKeep(panel);
                    ++shownAgain;
                }
                if (choose(quillary, panel, which + 1, switched[which].windows)) break;
                ++madeAnew;
            }
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(std::string(error.what()) + " at switch " +
                                     std::to_string(made));
        }
        if (made % sampleEvery == 0) resident[made] = memoryOf(quillary).residentKiB;
    }
    timer_.hidePanel(panel);

    std::vector<std::string> lines;
    lines.emplace_back("");
    std::ostringstream heading;
    heading << "Application switches through the panel's menu: the panel shown by the chord, "
            << switches << " times its menu opened by a click and the next of "
            << switchedCount << " applications (of";
    for (const Switched& application : switched) {
        heading << (&application == switched ? " " : ", ") << application.windows;
    }
    heading << " windows) chosen with the keys, each choice awaited in the rows drawn; "
               "Quillary's RSS (VmRSS) after each "
            << sampleEvery << " switches; target: no growth from switch " << sampleEvery
            << " to " << switches << ":";
    lines.push_back(heading.str());
    std::ostringstream samples;
    samples << "  RSS in KiB:";
    for (const auto& [made, kibibytes] : resident) {
        samples << (made == 0 ? " before " : "; after " + std::to_string(made) + " ")
                << kibibytes;
    }
    if (madeAnew > 0) {
        samples << "; " << madeAnew << " switches made anew (the panel shown again by the chord "
                << shownAgain << " times)";
    }
    lines.push_back(samples.str());
    const std::int64_t growth = resident.at(switches) - resident.at(sampleEvery);
    std::ostringstream verdict;
    verdict << "  growth from switch " << sampleEvery << " to " << switches << ": "
            << (growth >= 0 ? "+" : "") << growth << " KiB ("
            << (growth <= 0 ? "met" : "NOT MET") << ")";
    lines.push_back(verdict.str());
    return lines;
}

}  // namespace quillary::bench
