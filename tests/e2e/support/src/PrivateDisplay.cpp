#include "e2e/PrivateDisplay.h"

#include <signal.h>
#include <stdlib.h>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "e2e/Dispatch.h"
#include "platform/testing/TestSupport.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace quillary::e2e {

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

namespace {

// Only bounds a display or window manager that never comes: beside a full processor load and
// four copies of a test at a time, Xvfb has taken more than 20 s to say which display it serves.
constexpr auto startLimit = patience;
constexpr auto firstProbeLimit = std::chrono::milliseconds(250);

using WindowManager = PrivateDisplay::WindowManager;

struct ManagerEntry {
    WindowManager manager;
    const char* name;
    const char* program;
    // Whether it publishes _NET_CLIENT_LIST before it manages any window.
    bool listsEarly;
    // Whether its focus model can be chosen; dwm's is built in (a window entered or clicked
    // takes the focus), and bspwm's pointer focus follows no pointer that XTEST moves.
    bool focusSettable = true;
    // The number of desktops its start-up script makes last, once its settings are all in
    // place (bspwm runs the script once it has come up); 0 where nothing is to wait for.
    std::uint32_t desktopsWhenSet = 0;
};

constexpr ManagerEntry managers[] = {
    {WindowManager::openbox, "openbox", "/usr/bin/openbox", true},
    {WindowManager::i3, "i3", "/usr/bin/i3", true},
    {WindowManager::iceWM, "icewm", "/usr/bin/icewm", false},
    {WindowManager::xfwm4, "xfwm4", "/usr/bin/xfwm4", false},
    {WindowManager::metacity, "metacity", "/usr/bin/metacity", true},
    {WindowManager::marco, "marco", "/usr/bin/marco", true},
    {WindowManager::jwm, "jwm", "/usr/bin/jwm", true},
    {WindowManager::herbstluftwm, "herbstluftwm", "/usr/bin/herbstluftwm", false},
    {WindowManager::dwm, "dwm", "/usr/bin/dwm", false, false},
    {WindowManager::bspwm, "bspwm", "/usr/bin/bspwm", false, false, 4},
    {WindowManager::spectrwm, "spectrwm", "/usr/bin/spectrwm", false},
    {WindowManager::ctwm, "ctwm", "/usr/bin/ctwm", false},
    {WindowManager::pekwm, "pekwm", "/usr/bin/pekwm", false},
    {WindowManager::sawfish, "sawfish", "/usr/bin/sawfish", false},
    {WindowManager::blackbox, "blackbox", "/usr/bin/blackbox", false},
};

const ManagerEntry& entryOf(WindowManager manager) {
    for (const ManagerEntry& entry : managers) {
        if (entry.manager == manager) return entry;
    }
    throw std::logic_error("unknown window manager");
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text with `from` replaced by `to`, which it must hold.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no " + from + " to replace");
    return text.replace(at, from.size(), to);
}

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
    // Listed, or given its ICCCM state: pekwm lists a window only once the next one maps.
    const xcb_atom_t wmState = connection.atom("WM_STATE");
    bool managed = connection.waitUntil(
        [&] {
            auto clients = windows.clientList();
            return std::find(clients.begin(), clients.end(), probe) != clients.end() ||
                   windows.property(probe, wmState).has_value();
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
    // xfwm4, and IceWM without its task bar, publish their client list only with the first
    // window they manage.
    auto& ewmh = *connection->ewmh();
    const bool listsEarly = entryOf(options_.manager).listsEarly;
    const std::uint32_t desktops = entryOf(options_.manager).desktopsWhenSet;
    const auto settingsDone = [&] {
        if (desktops == 0) return true;
        const auto count = windows.property(connection->root(), ewmh._NET_NUMBER_OF_DESKTOPS,
                                            XCB_ATOM_CARDINAL, 1);
        return count && !count->values32().empty() && count->values32().front() == desktops;
    };
    bool announced = connection->waitUntil(
        [&] {
            return windows.windowManagerCheckWindow().has_value() &&
                   (!listsEarly ||
                    windows.property(connection->root(), ewmh._NET_CLIENT_LIST).has_value()) &&
                   settingsDone();
        },
        deadline);
    if (!announced) return false;
    // Each probe waits twice as long as the one before, for a loaded machine.
    for (auto limit = firstProbeLimit; Clock::now() < deadline; limit *= 2) {
        if (manages(*connection, windows, std::min(deadline, Clock::now() + limit))) return true;
    }
    return false;
}

namespace {

// Cuts the display's screen into the monitors, each named "Monitor-<n>" at 96 dots an inch,
// with xrandr as a user does. Throws where the server refuses one.
void setMonitors(const std::string& display, const std::vector<std::string>& environment,
                 const std::vector<PrivateDisplay::Monitor>& monitors) {
    std::string output;
    {
        const auto connection = platform::X11Connection::open(display);
        xcb_connection_t* xcb = connection->xcb();
        const auto resources = platform::takeReply(
            xcb, xcb_randr_get_screen_resources_reply,
            xcb_randr_get_screen_resources(xcb, connection->root()));
        if (xcb_randr_get_screen_resources_outputs_length(resources.get()) == 0) {
            throw std::runtime_error("the screen has no RandR output");
        }
        const auto info = platform::takeReply(
            xcb, xcb_randr_get_output_info_reply,
            xcb_randr_get_output_info(xcb, xcb_randr_get_screen_resources_outputs(resources.get())[0],
                                      resources->config_timestamp));
        output.assign(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                      static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
    }
    const auto millimetres = [](int pixels) { return std::to_string(pixels * 254 / 960); };
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const PrivateDisplay::Monitor& m = monitors[i];
        const std::string geometry = std::to_string(m.width) + "/" + millimetres(m.width) + "x" +
                                     std::to_string(m.height) + "/" + millimetres(m.height) + "+" +
                                     std::to_string(m.x) + "+" + std::to_string(m.y);
        ChildProcess::Options options;
        options.environment = environment;
        ChildProcess xrandr{{"/usr/bin/xrandr", "--setmonitor", "Monitor-" + std::to_string(i + 1),
                             geometry, i == 0 ? output : "none"},
                            options};
        const std::optional<int> status = xrandr.wait(startLimit);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            throw std::runtime_error("xrandr did not set a monitor");
        }
    }
}

}  // namespace

PrivateDisplay::PrivateDisplay() : PrivateDisplay(Options{}) {}

PrivateDisplay::PrivateDisplay(const Options& options)
    : options_(options), directory_(makeDirectory()) {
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
        // The server keeps its monitors while no client is connected, as before any window
        // manager: one that resets then forgets them.
        if (!options.monitors.empty()) arguments.push_back("-noreset");
        server_ = std::make_unique<ChildProcess>(arguments, serverOptions);
        auto number = server_->readLine(startLimit);
        if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
        name_ = ":" + *number;
        if (!options.monitors.empty()) setMonitors(name_, environment(), options.monitors);

        if (options.windowManager) startWindowManager();
    } catch (...) {
        windowManager_.reset();
        bus_.reset();
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw;
    }
}

PrivateDisplay::~PrivateDisplay() {
    windowManager_.reset();
    bus_.reset();
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

const char* PrivateDisplay::nameOf(WindowManager manager) { return entryOf(manager).name; }

bool PrivateDisplay::isInstalled(WindowManager manager) {
    return ::access(entryOf(manager).program, X_OK) == 0;
}

bool PrivateDisplay::focusIsSettable(WindowManager manager) {
    return entryOf(manager).focusSettable;
}

void PrivateDisplay::startWindowManager() {
    if (windowManager_) throw std::runtime_error("the display has a window manager already");
    std::vector<std::string> own;
    const std::vector<std::string> command = prepareWindowManager(own);
    ChildProcess::Options managerOptions;
    managerOptions.environment = environment();
    managerOptions.environment.insert(managerOptions.environment.end(), own.begin(), own.end());
    windowManager_ = std::make_unique<ChildProcess>(command, managerOptions);
    if (!windowManagerAnswers()) {
        throw std::runtime_error(std::string(nameOf(options_.manager)) + " did not start");
    }
}

std::vector<std::string> PrivateDisplay::prepareWindowManager(
    std::vector<std::string>& environment) {
    const bool follows = options_.focusFollowsMouse;
    const std::filesystem::path config = directory_ / "config";
    // None of them is to find an accessibility bus to talk to.
    environment.push_back("NO_AT_BRIDGE=1");
    switch (options_.manager) {
        case WindowManager::openbox:
            if (follows) {
                // Its own settings with the focus following the pointer at once.
                std::string settings = readFile("/etc/xdg/openbox/rc.xml");
                settings = replaced(settings, "<followMouse>no</followMouse>",
                                    "<followMouse>yes</followMouse>");
                settings = replaced(settings, "<focusDelay>200</focusDelay>",
                                    "<focusDelay>0</focusDelay>");
                writeFile(config / "openbox" / "rc.xml", settings);
            }
            return {"/usr/bin/openbox", "--sm-disable"};
        case WindowManager::i3: {
            // Without a bar, and without the programs the system's settings start.
            const std::filesystem::path file = config / "i3" / "config";
            writeFile(file, std::string("# i3 config file (v4)\n"
                                        "font pango:monospace 8\n"
                                        "focus_follows_mouse ") +
                                (follows ? "yes" : "no") + "\n");
            return {"/usr/bin/i3", "-c", file.string()};
        }
        case WindowManager::iceWM: {
            // Without its task bar; its focus modes are 1, by click, and 2, sloppy.
            const std::filesystem::path settings = config / "icewm";
            // The pointer's focus at once, rather than once the pointer rests.
            writeFile(settings / "preferences", "ShowTaskBar=0\nDelayPointerFocus=0\n");
            writeFile(settings / "focus_mode", follows ? "FocusMode=2\n" : "FocusMode=1\n");
            environment.push_back("ICEWM_PRIVCFG=" + settings.string());
            return {"/usr/bin/icewm"};
        }
        case WindowManager::xfwm4:
            // Its settings daemon is started by the bus when it first asks for them.
            startSessionBus();
            writeFile(config / "xfce4" / "xfconf" / "xfce-perchannel-xml" / "xfwm4.xml",
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<channel name=\"xfwm4\" version=\"1.0\">\n"
                                  "  <property name=\"general\" type=\"empty\">\n"
                                  "    <property name=\"click_to_focus\" type=\"bool\" value=\"") +
                          (follows ? "false" : "true") +
                          "\"/>\n"
                          "    <property name=\"focus_delay\" type=\"int\" value=\"0\"/>\n"
                          "  </property>\n"
                          "</channel>\n");
            return {"/usr/bin/xfwm4", "--compositor=off"};
        case WindowManager::metacity:
            // Its settings from a key file of the display's home rather than a settings
            // daemon.
            writeFile(config / "glib-2.0" / "settings" / "keyfile",
                      std::string("[org/gnome/desktop/wm/preferences]\n"
                                  "focus-mode='") +
                          (follows ? "sloppy" : "click") +
                          "'\n"
                          "[org/gnome/metacity]\n"
                          "compositing-manager=false\n");
            environment.push_back("GSETTINGS_BACKEND=keyfile");
            return {"/usr/bin/metacity"};
        case WindowManager::marco:
            // The same for metacity's descendant, under its own names.
            writeFile(config / "glib-2.0" / "settings" / "keyfile",
                      std::string("[org/mate/marco/general]\n"
                                  "focus-mode='") +
                          (follows ? "sloppy" : "click") +
                          "'\n"
                          "compositing-manager=false\n");
            environment.push_back("GSETTINGS_BACKEND=keyfile");
            return {"/usr/bin/marco"};
        case WindowManager::jwm: {
            // Its system's settings, and after them what they set otherwise.
            const std::filesystem::path file = config / "jwm" / "jwmrc";
            writeFile(file, std::string("<?xml version=\"1.0\"?>\n"
                                        "<JWM>\n"
                                        "  <Include>/etc/jwm/system.jwmrc</Include>\n") +
                                (follows ? "" : "  <FocusModel>click</FocusModel>\n") + "</JWM>\n");
            return {"/usr/bin/jwm", "-f", file.string()};
        }
        case WindowManager::herbstluftwm: {
            // Its start-up script sets what differs from its defaults, after it has come up.
            const std::filesystem::path script = config / "herbstluftwm" / "autostart";
            writeFile(script, std::string("#!/bin/sh\n") +
                                  (follows ? "herbstclient set focus_follows_mouse 1\n" : ""));
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            return {"/usr/bin/herbstluftwm", "--autostart", script.string()};
        }
        case WindowManager::dwm:
            // Its settings are compiled in: the focus follows the pointer, and a click gives it
            // too.
            return {"/usr/bin/dwm"};
        case WindowManager::bspwm: {
            // Its start-up script names the desktops, which it has none of otherwise, as the
            // example that comes with it does, without its key daemon; the focus by click.
            const std::filesystem::path script = config / "bspwm" / "bspwmrc";
            writeFile(script, "#!/bin/sh\nbspc monitor -d I II III IV\n");
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            return {"/usr/bin/bspwm", "-c", script.string()};
        }
        case WindowManager::spectrwm:
            // Its stock focus follows the pointer's crossings; "manual" gives it by click alone.
            writeFile(config / "spectrwm" / "spectrwm.conf",
                      std::string("focus_mode = ") + (follows ? "default" : "manual") + "\n");
            return {"/usr/bin/spectrwm"};
        case WindowManager::ctwm: {
            // The settings it has when it finds none, by click where asked.
            std::string settings = readFile("/usr/share/doc/ctwm/examples/system.ctwmrc");
            if (!follows) settings += "ClickToFocus\n";
            const std::filesystem::path file = config / "ctwm" / "ctwmrc";
            writeFile(file, settings);
            return {"/usr/bin/ctwm", "-f", file.string()};
        }
        case WindowManager::pekwm: {
            // Its system's settings, the pointer's bindings sloppy (its stock) or by click.
            const std::filesystem::path settings = directory_ / "home" / ".pekwm";
            std::string mouse = readFile("/etc/pekwm/mouse");
            if (!follows) {
                mouse = replaced(mouse, "INCLUDE = \"$_PEKWM_ETC_PATH/mouse_sloppy\"",
                                 "# sloppy");
                mouse = replaced(mouse, "# INCLUDE = \"$_PEKWM_ETC_PATH/mouse_click\"",
                                 "INCLUDE = \"$_PEKWM_ETC_PATH/mouse_click\"");
            }
            writeFile(settings / "mouse", mouse);
            for (const char* file : {"config", "keys", "menu", "autoproperties"}) {
                writeFile(settings / file,
                          std::string("INCLUDE = \"/etc/pekwm/") + file + "\"\n");
            }
            writeFile(settings / "start", "");
            return {"/usr/bin/pekwm", "--config", (settings / "config").string()};
        }
        case WindowManager::sawfish:
            // Its defaults, with the focus following the pointer where asked.
            writeFile(directory_ / "home" / ".sawfishrc",
                      std::string("(require 'sawfish-defaults)\n"
                                  "(setq focus-mode '") +
                          (follows ? "enter-exit" : "click") + ")\n");
            return {"/usr/bin/sawfish"};
        case WindowManager::blackbox: {
            const std::filesystem::path file = config / "blackbox" / "blackboxrc";
            writeFile(file, std::string("session.screen0.focusModel: ") +
                                (follows ? "SloppyFocus" : "ClickToFocus") + "\n");
            return {"/usr/bin/blackbox", "-rc", file.string()};
        }
    }
    throw std::logic_error("unknown window manager");
}

void PrivateDisplay::startSessionBus() {
    if (bus_) return;
    // The standard session bus, which starts the services its programs ask for.
    ChildProcess::Options busOptions;
    busOptions.environment = environment();
    busOptions.outputDescriptor = 3;
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                 "--address=unix:path=" + sessionBusSocket().string(),
                                 "--print-address=3"},
        busOptions);
    const std::optional<std::string> address = bus_->readLine(startLimit);
    if (!address || address->empty()) throw std::runtime_error("dbus-daemon did not start");
    busAddress_ = *address;
}

std::filesystem::path PrivateDisplay::sessionBusSocket() const {
    return directory_ / "runtime" / "bus";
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

void PrivateDisplay::pauseWindowManager() {
    if (!windowManager_) throw std::runtime_error("the display has no window manager");
    windowManager_->signal(SIGSTOP);
    // The signal is delivered as the process next runs: it has stopped once each of its
    // threads says so, and handles nothing sent after that.
    const std::filesystem::path tasks =
        std::filesystem::path("/proc") / std::to_string(windowManager_->pid()) / "task";
    const auto stopped = [&] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the command's name in parentheses, which may hold any byte.
            const std::size_t end = line.rfind(')');
            if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'T') {
                return false;
            }
        }
        return !error;
    };
    if (!platform::testing::pollUntil(stopped, startLimit)) {
        throw std::runtime_error("the window manager did not stop");
    }
}

void PrivateDisplay::resumeWindowManager() {
    if (!windowManager_) throw std::runtime_error("the display has no window manager");
    windowManager_->signal(SIGCONT);
}

ChildProcess::Options PrivateDisplay::drivenClientOptions() const {
    ChildProcess::Options options;
    options.environment = environment();
    options.pipeInput = true;
    options.outputDescriptor = 1;
    return options;
}

std::vector<std::string> PrivateDisplay::environment() const {
    std::vector<std::string> variables{"DISPLAY=" + name_,
                                       "HOME=" + (directory_ / "home").string(),
                                       "XDG_CONFIG_HOME=" + (directory_ / "config").string(),
                                       "XDG_CACHE_HOME=" + (directory_ / "cache").string(),
                                       "XDG_DATA_HOME=" + (directory_ / "data").string(),
                                       "XDG_RUNTIME_DIR=" + (directory_ / "runtime").string()};
    // Always a session bus of the display's own: with none named, the bus library would
    // launch one that outlives the test, and one named by the test's environment is the
    // user's. Until the display starts its bus, nothing listens at the address, and a program
    // that asks for the bus goes without.
    variables.push_back("DBUS_SESSION_BUS_ADDRESS=" +
                        (busAddress_.empty() ? "unix:path=" + sessionBusSocket().string()
                                             : busAddress_));
    return variables;
}

}  // namespace quillary::e2e
