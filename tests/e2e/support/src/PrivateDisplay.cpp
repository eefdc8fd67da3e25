#include "e2e/PrivateDisplay.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace quillary::e2e {

namespace {

constexpr auto startLimit = std::chrono::seconds(20);
constexpr auto firstProbeLimit = std::chrono::milliseconds(250);

std::filesystem::path makeDirectory() {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "quillary-e2e-XXXXXX";
    std::string pattern = base.string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error(std::string("cannot make a temporary directory: ") +
                                 std::strerror(errno));
    }
    return pattern;
}

// Maps a small window of our own and waits for the window manager to list it.
bool manages(platform::X11Connection& connection, platform::X11Windows& windows,
             platform::X11Connection::Clock::time_point deadline) {
    xcb_connection_t* c = connection.xcb();
    xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection.screen()->root_visual, 0, nullptr);
    xcb_map_window(c, probe);
    connection.flush();
    bool managed = connection.waitUntil(
        [&] {
            auto clients = windows.clientList();
            return std::find(clients.begin(), clients.end(), probe) != clients.end();
        },
        deadline);
    xcb_destroy_window(c, probe);
    connection.roundTrip();
    return managed;
}

}  // namespace

bool PrivateDisplay::windowManagerAnswers() {
    using Clock = platform::X11Connection::Clock;
    auto connection = platform::X11Connection::open(name_);
    platform::X11Windows windows{*connection};
    auto deadline = Clock::now() + startLimit;
    // openbox announces itself before it is ready, and drops the windows mapped while it
    // sets up; it publishes its client list once it has taken over the windows already
    // there, and a window it lists shows it is ready. Until then, probes are tried again.
    auto& ewmh = *connection->ewmh();
    bool announced = connection->waitUntil(
        [&] {
            return windows.windowManagerCheckWindow().has_value() &&
                   windows.property(connection->root(), ewmh._NET_CLIENT_LIST).has_value();
        },
        deadline);
    if (!announced) return false;
    // Each probe waits twice as long as the one before, for a loaded machine.
    for (auto limit = firstProbeLimit; Clock::now() < deadline; limit *= 2) {
        if (manages(*connection, windows, std::min(deadline, Clock::now() + limit))) return true;
    }
    return false;
}

PrivateDisplay::PrivateDisplay() : PrivateDisplay(Options{}) {}

PrivateDisplay::PrivateDisplay(const Options& options) : directory_(makeDirectory()) {
    try {
        for (const char* sub : {"home", "config", "cache", "data", "runtime"}) {
            std::filesystem::create_directory(directory_ / sub);
        }
        std::filesystem::permissions(directory_ / "runtime", std::filesystem::perms::owner_all);

        // Xvfb picks a free display number itself and writes it to descriptor 3.
        ChildProcess::Options serverOptions;
        serverOptions.outputDescriptor = 3;
        const auto screen = [](const Size& size) {
            return std::to_string(size.width) + "x" + std::to_string(size.height) + "x24";
        };
        std::vector<std::string> arguments{
            "/usr/bin/Xvfb", "-displayfd", "3", "-nolisten",
            "tcp",           "-screen",    "0", screen({options.width, options.height})};
        if (!options.moreScreens.empty()) arguments.push_back("+xinerama");
        for (std::size_t i = 0; i < options.moreScreens.size(); ++i) {
            arguments.insert(arguments.end(),
                             {"-screen", std::to_string(i + 1), screen(options.moreScreens[i])});
        }
        server_ = std::make_unique<ChildProcess>(arguments, serverOptions);
        auto number = server_->readLine(startLimit);
        if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
        name_ = ":" + *number;

        if (options.windowManager) startWindowManager();
    } catch (...) {
        windowManager_.reset();
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw;
    }
}

PrivateDisplay::~PrivateDisplay() {
    windowManager_.reset();
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void PrivateDisplay::startWindowManager() {
    if (windowManager_) throw std::runtime_error("the display has a window manager already");
    ChildProcess::Options managerOptions;
    managerOptions.environment = environment();
    windowManager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, managerOptions);
    if (!windowManagerAnswers()) throw std::runtime_error("openbox did not start");
}

void PrivateDisplay::stopWindowManager() {
    if (!windowManager_) throw std::runtime_error("the display has no window manager");
    // Killed: one that dies leaves its properties on the root window, as this does.
    windowManager_->signal(SIGKILL);
    windowManager_.reset();
    auto connection = platform::X11Connection::open(name_);
    platform::X11Windows windows{*connection};
    if (!connection->waitUntil([&] { return !windows.windowManagerCheckWindow(); },
                               platform::X11Connection::Clock::now() + startLimit)) {
        throw std::runtime_error("the window manager did not go");
    }
}

std::vector<std::string> PrivateDisplay::environment() const {
    return {"DISPLAY=" + name_,
            "HOME=" + (directory_ / "home").string(),
            "XDG_CONFIG_HOME=" + (directory_ / "config").string(),
            "XDG_CACHE_HOME=" + (directory_ / "cache").string(),
            "XDG_DATA_HOME=" + (directory_ / "data").string(),
            "XDG_RUNTIME_DIR=" + (directory_ / "runtime").string()};
}

}  // namespace quillary::e2e
