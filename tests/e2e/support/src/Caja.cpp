#include "e2e/Caja.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace quillary::e2e {
namespace {

// Bounds a Caja that never comes up, or never hands a folder over, on a loaded machine.
constexpr auto cajaPatience = std::chrono::seconds(60);

std::filesystem::path cajaFolder(const PrivateDisplay& display, const std::string& name) {
    const std::filesystem::path folder = display.directory() / "home" / name;
    std::filesystem::create_directories(folder);
    return folder;
}

// The display's environment with its session bus, the settings in memory and no GIO modules:
// without those, Caja would start gvfs's daemons on the bus, which outlive it, and its settings
// daemon's.
ChildProcess::Options cajaEnvironment(PrivateDisplay& display) {
    display.startSessionBus();
    const std::filesystem::path noModules = display.directory() / "no-gio-modules";
    std::filesystem::create_directories(noModules);
    ChildProcess::Options options;
    options.environment = display.environment();
    options.environment.insert(options.environment.end(),
                               {"GSETTINGS_BACKEND=memory", "GIO_MODULE_DIR=" + noModules.string(),
                                "NO_AT_BRIDGE=1"});
    return options;
}

std::vector<std::string> cajaCommand(const PrivateDisplay& display, const Caja::Options& options) {
    if (options.drawsDesktop) return {"/usr/bin/caja", "--force-desktop", "--no-default-window"};
    return {"/usr/bin/caja", "--no-desktop", cajaFolder(display, options.folder).string()};
}

}  // namespace

Caja::Caja(PrivateDisplay& display, const Options& options)
    : display_(display), process_(cajaCommand(display, options), cajaEnvironment(display)) {
    auto connection = platform::X11Connection::open(display_.name());
    platform::X11Windows windows{*connection};
    const bool shown = connection->waitUntil(
        [&] {
            const std::vector<xcb_window_t> clients = windows.clientList();
            return std::any_of(clients.begin(), clients.end(), [&](xcb_window_t window) {
                try {
                    return windows.pid(window) == process_.pid();
                } catch (const platform::X11Error&) {
                    return false;  // gone meanwhile
                }
            });
        },
        platform::X11Connection::Clock::now() + cajaPatience);
    if (!shown) throw std::runtime_error("caja showed no window");
}

void Caja::openFolder(const std::string& name) {
    ChildProcess call({"/usr/bin/caja", "--no-desktop", cajaFolder(display_, name).string()},
                      cajaEnvironment(display_));
    if (!call.wait(cajaPatience)) throw std::runtime_error("caja did not take the folder " + name);
}

}  // namespace quillary::e2e
