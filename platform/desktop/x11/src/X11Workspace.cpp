#include "X11Workspace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/values/Utf8.h"
#include "platform/desktop/x11/XdgBundles.h"
#include "platform/x11/X11Error.h"

namespace platform {

std::shared_ptr<Workspace> makeX11Workspace(std::shared_ptr<X11Connection> connection,
                                            std::shared_ptr<DesktopEntryCatalog> catalog,
                                            X11WorkspaceOptions options) {
    auto workspace = std::make_shared<xdg::X11Workspace>(std::move(connection), std::move(catalog),
                                                         std::move(options));
    workspace->start();
    return workspace;
}

}  // namespace platform

namespace platform::xdg {

namespace {

std::uint8_t eventType(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

std::string readSmallFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::string text(4096, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return text;
}

// The file names of the process's executable and of its argv[0], and its other arguments;
// what /proc does not show (another user's process, one that has ended) is left out.
std::pair<std::vector<std::string>, std::vector<std::string>> readProcess(pid_t pid) {
    std::vector<std::string> names;
    auto add = [&](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    };
    std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    auto executable = std::filesystem::read_symlink(proc / "exe", error);
    if (!error) {
        std::string name = executable.filename().string();
        // The link of an executable replaced since the process started.
        constexpr std::string_view deleted = " (deleted)";
        if (name.size() > deleted.size() && name.ends_with(deleted)) {
            name.resize(name.size() - deleted.size());
        }
        add(std::move(name));
    }
    const std::string commandLine = readSmallFile(proc / "cmdline");
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < commandLine.size();) {
        std::size_t end = commandLine.find('\0', start);
        if (end == std::string::npos) end = commandLine.size();
        arguments.push_back(commandLine.substr(start, end - start));
        start = end + 1;
    }
    if (!arguments.empty()) {
        add(std::filesystem::path(arguments.front()).filename().string());
        arguments.erase(arguments.begin());
    }
    return {std::move(names), std::move(arguments)};
}

// The classes toolkits give a program's further top-level windows, whatever the program's own
// class: Tk's toplevel widgets are "Toplevel".
bool isSecondaryClass(const std::optional<std::string>& className) {
    return className == "Toplevel";
}

std::optional<std::string> processName(pid_t pid) {
    std::string name = readSmallFile("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    if (name.empty()) return std::nullopt;
    return latin1ToUtf8(name);
}

}  // namespace

X11Workspace::X11Workspace(std::shared_ptr<X11Connection> connection,
                           std::shared_ptr<DesktopEntryCatalog> catalog,
                           X11WorkspaceOptions options)
    : connection_(std::move(connection)),
      windows_(*connection_),
      catalog_(std::move(catalog)),
      options_(std::move(options)),
      processEnds_(connection_) {
    utf8String_ = connection_->atom("UTF8_STRING");
    gtkApplicationId_ = connection_->atom("_GTK_APPLICATION_ID");
}

void X11Workspace::start() {
    current_ = describeSelf();
    applications_.push_back(current_);
    std::weak_ptr<X11Workspace> weak = weak_from_this();
    subscription_ = connection_->subscribe([weak](const xcb_generic_event_t& event) {
        if (auto self = weak.lock()) self->handleEvent(event);
    });
    connection_->selectEvents(connection_->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    try {
        // Nothing is announced for what was there before anyone could observe.
        takeStock();
    } catch (const X11Error&) {
        // Without a working window manager there is nothing to take stock of yet.
    }
    connection_->flush();
    connection_->collectQueuedEvents();
}

void X11Workspace::handleEvent(const xcb_generic_event_t& event) {
    if (processEnds_.isEndMessage(event)) {
        try {
            announce(takeStock());
        } catch (const X11Error&) {
            // As below: the next client list tells the rest.
        }
        return;
    }
    if (eventType(event) != XCB_PROPERTY_NOTIFY) return;
    const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    xcb_ewmh_connection_t* ewmh = connection_->ewmh();
    try {
        if (change.window == connection_->root()) {
            if (change.atom == ewmh->_NET_CLIENT_LIST || change.atom == ewmh->_NET_ACTIVE_WINDOW) {
                announce(takeStock());
            }
            return;
        }
        auto it = owners_.find(change.window);
        if (it == owners_.end()) return;
        if (change.atom == ewmh->_NET_WM_PID) {
            // A process that names itself late takes the window over.
            it->second.owner = windows_.pid(change.window);
            announce(takeStock());
        } else if (change.atom == ewmh->_NET_WM_ICON && it->second.owner) {
            if (auto application = std::static_pointer_cast<X11RunningApplication>(
                    runningApplication(*it->second.owner))) {
                updateWindowIcon(application, windowsOf(*it->second.owner));
            }
        }
    } catch (const X11Error&) {
        // A window that went away while we looked: the next client list tells the rest. A
        // lost connection ends the changes; the lists stay as they were last seen.
    }
}

std::vector<xcb_window_t> X11Workspace::windowsOf(pid_t pid) const {
    std::vector<xcb_window_t> result;
    for (xcb_window_t window : clients_) {
        auto it = owners_.find(window);
        if (it != owners_.end() && it->second.owner == pid) result.push_back(window);
    }
    return result;
}

bool X11Workspace::hasOrdinaryWindows(pid_t pid) const {
    return std::any_of(owners_.begin(), owners_.end(), [&](const auto& entry) {
        return entry.second.owner == pid && entry.second.ordinary;
    });
}

std::vector<X11Workspace::PropertyRead> X11Workspace::readProperties(
    const std::vector<xcb_window_t>& windows, xcb_atom_t property, xcb_atom_t type,
    std::uint32_t words) {
    xcb_connection_t* c = connection_->xcb();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t window : windows) {
        cookies.push_back(xcb_get_property(c, 0, window, property, type, 0, words));
    }
    std::vector<PropertyRead> reads(windows.size());
    // Every reply is taken, so that none is left behind.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookies[i], &error);
        if (error) {
            reads[i].gone = true;
            std::free(error);
        }
        if (reply) reads[i].value = toProperty(*reply);
        std::free(reply);
    }
    return reads;
}

std::vector<bool> X11Workspace::readOrdinary(const std::vector<xcb_window_t>& windows) {
    xcb_ewmh_connection_t* e = connection_->ewmh();
    const std::vector<PropertyRead> reads =
        readProperties(windows, e->_NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32);
    std::vector<bool> ordinary(windows.size(), true);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Gone meanwhile: the next client list drops it.
        if (reads[i].gone) ordinary[i] = false;
        if (!reads[i].value) continue;
        // The first type the window lists that we know decides; the others are fallbacks.
        for (xcb_atom_t type : reads[i].value->values32()) {
            if (type == e->_NET_WM_WINDOW_TYPE_DOCK || type == e->_NET_WM_WINDOW_TYPE_DESKTOP ||
                type == e->_NET_WM_WINDOW_TYPE_NOTIFICATION) {
                ordinary[i] = false;
                break;
            }
            if (type == e->_NET_WM_WINDOW_TYPE_NORMAL || type == e->_NET_WM_WINDOW_TYPE_DIALOG ||
                type == e->_NET_WM_WINDOW_TYPE_UTILITY || type == e->_NET_WM_WINDOW_TYPE_TOOLBAR ||
                type == e->_NET_WM_WINDOW_TYPE_MENU || type == e->_NET_WM_WINDOW_TYPE_SPLASH) {
                break;
            }
        }
    }
    return ordinary;
}

std::vector<pid_t> X11Workspace::readOwners(std::vector<xcb_window_t>& added) {
    std::vector<xcb_window_t> clients = windows_.clientList();
    std::erase_if(owners_, [&](const auto& entry) {
        return std::find(clients.begin(), clients.end(), entry.first) == clients.end();
    });
    for (xcb_window_t window : clients) {
        if (!owners_.count(window)) added.push_back(window);
    }
    // Selected before reading, so that no change falls between the read and the events.
    for (xcb_window_t window : added) {
        connection_->selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
    std::vector<xcb_window_t> gone;
    std::vector<std::optional<pid_t>> pids = windows_.pids(added, &gone);
    // A window's type is set before it maps: read once, when it joins the list.
    std::vector<bool> ordinary = readOrdinary(added);
    for (std::size_t i = 0; i < added.size(); ++i) owners_[added[i]] = {pids[i], ordinary[i]};
    clients_ = clients;

    std::vector<pid_t> owners;
    for (xcb_window_t window : clients) {
        auto owner = owners_[window].owner;
        if (owner && *owner > 0 &&
            std::find(owners.begin(), owners.end(), *owner) == owners.end()) {
            owners.push_back(*owner);
        }
    }
    // A window listed before it was made, or after it went, is read again at the next list:
    // a window given its number later has an owner.
    for (xcb_window_t window : gone) owners_.erase(window);
    std::erase_if(added, [&](xcb_window_t window) {
        return std::find(gone.begin(), gone.end(), window) != gone.end();
    });
    return owners;
}

X11Workspace::Changes X11Workspace::takeStock() {
    std::vector<xcb_window_t> added;
    std::vector<pid_t> owners = readOwners(added);
    std::vector<Application> listed;
    {
        std::lock_guard lock{mutex_};
        listed = applications_;
    }
    ApplicationProcesses& processes = connection_->applicationProcesses();
    auto find = [&](const std::vector<Application>& list, pid_t pid) -> Application {
        pid = processes.applicationOf(pid);
        for (const Application& application : list) {
            if (application->processIdentifier() == pid) return application;
        }
        return nullptr;
    };

    Changes changes;
    // Applications named again now that their main window shows: they go, and come back
    // under their own name.
    std::vector<Application> renamed;
    // Renamed processes whose new name is an entry's that an application runs already: they
    // join it once their old application is gone.
    std::vector<std::pair<pid_t, pid_t>> lateJoins;
    auto known = [&] {
        std::vector<Application> all = listed;
        all.insert(all.end(), changes.launched.begin(), changes.launched.end());
        return all;
    };
    for (pid_t pid : owners) {
        if (Application application = find(listed, pid)) {
            if (application->processIdentifier() != pid || !provisional_.count(pid)) continue;
            const bool ownWindowAdded = std::any_of(added.begin(), added.end(), [&](auto window) {
                const Client& client = owners_[window];
                return client.owner == pid && client.ordinary;
            });
            if (!ownWindowAdded) continue;
            std::vector<Application> others = known();
            std::erase(others, application);
            Application described = describe(pid, windowsOf(pid), others);
            if (described->bundleIdentifier() == application->bundleIdentifier() &&
                described->localizedName() == application->localizedName()) {
                continue;
            }
            renamed.push_back(application);
            if (Application joined = applicationToJoin(described, others)) {
                lateJoins.emplace_back(pid, joined->processIdentifier());
            } else {
                changes.launched.push_back(std::move(described));
            }
            continue;
        }
        if (find(changes.launched, pid)) continue;
        // Docks, desktops and notifications alone make no application.
        if (!hasOrdinaryWindows(pid)) continue;
        // Watched from its first window on: it lives on when its windows close.
        processEnds_.watch(pid);
        Application described = describe(pid, windowsOf(pid), known());
        if (Application joined = applicationToJoin(described, known())) {
            processes.join(pid, joined->processIdentifier());
            continue;
        }
        changes.launched.push_back(std::move(described));
    }
    for (const Application& application : listed) {
        if (application == current_) continue;
        const bool wasRenamed =
            std::find(renamed.begin(), renamed.end(), application) != renamed.end();
        if (wasRenamed || !isAlive(application, owners)) {
            changes.terminated.push_back(application);
        }
    }
    // This process's windows lend it their icon once it has some.
    auto own = windowsOf(current_->processIdentifier());
    if (!current_->hasWindowIcon() && std::any_of(own.begin(), own.end(), [&](xcb_window_t w) {
            return std::find(added.begin(), added.end(), w) != added.end();
        })) {
        updateWindowIcon(current_, own);
    }

    Application frontmost;
    if (auto it = owners_.find(windows_.activeWindow()); it != owners_.end() && it->second.owner) {
        // A renamed application is in both lists: its new self is the one, or the one it joins.
        const pid_t owner = *it->second.owner;
        frontmost = find(changes.launched, owner);
        if (!frontmost) frontmost = find(listed, owner);
        if (std::find(renamed.begin(), renamed.end(), frontmost) != renamed.end()) {
            frontmost = nullptr;
            for (const auto& [pid, application] : lateJoins) {
                if (pid == owner) frontmost = find(listed, application);
            }
        }
    }

    {
        std::lock_guard lock{mutex_};
        for (const Application& application : changes.terminated) {
            std::erase(applications_, application);
        }
        applications_.insert(applications_.end(), changes.launched.begin(), changes.launched.end());
        if (frontmost != frontmost_) {
            frontmost_ = frontmost;
            changes.frontmostChanged = true;
            changes.frontmost = frontmost;
        }
    }
    for (const Application& application : changes.terminated) {
        const bool wasRenamed =
            std::find(renamed.begin(), renamed.end(), application) != renamed.end();
        for (pid_t pid : processes.processesOf(application->processIdentifier())) {
            processEnds_.forget(pid);
            if (wasRenamed) continue;
            processFacts_.erase(pid);
            provisional_.erase(pid);
        }
        processes.dissolve(application->processIdentifier());
        application->markTerminated();
        application->setWindowIcon(std::nullopt);
    }
    for (const Application& application : renamed) {
        // The process runs on under its new name.
        processEnds_.watch(application->processIdentifier());
    }
    for (const auto& [pid, application] : lateJoins) processes.join(pid, application);
    return changes;
}

X11Workspace::Application X11Workspace::applicationToJoin(
    const Application& described, const std::vector<Application>& listed) const {
    const std::optional<std::string> entry = described->bundleIdentifier();
    // A program without an entry is one process: two of one class are two applications.
    const std::optional<std::filesystem::path> url = described->bundleURL();
    if (!entry || !url || url->parent_path() == programsDirectory) return nullptr;
    for (const Application& application : listed) {
        if (application != current_ && application->bundleIdentifier() == entry) {
            return application;
        }
    }
    return nullptr;
}

bool X11Workspace::isAlive(const Application& application, const std::vector<pid_t>& owners) {
    ApplicationProcesses& processes = connection_->applicationProcesses();
    const pid_t named = application->processIdentifier();
    bool alive = false;
    for (pid_t pid : processes.processesOf(named)) {
        if (std::find(owners.begin(), owners.end(), pid) != owners.end()) {
            alive = true;
        } else if (processEnds_.isWatched(pid) && !processEnds_.hasEnded(pid)) {
            alive = true;
        } else if (pid != named && processEnds_.isWatched(pid)) {
            // A joined process that has ended leaves, so that its id can name another.
            processEnds_.forget(pid);
            processes.leave(pid);
            processFacts_.erase(pid);
            provisional_.erase(pid);
        }
    }
    return alive;
}

void X11Workspace::announce(const Changes& changes) {
    for (const Application& application : changes.launched) launched_.emit(application);
    for (const Application& application : changes.terminated) terminated_.emit(application);
    if (changes.frontmostChanged) frontmostChanged_.emit(changes.frontmost);
}

X11Workspace::ClassNames X11Workspace::mainClass(const std::vector<xcb_window_t>& windows) {
    X11TextDecoder& decoder = connection_->textDecoder();
    auto namesOf = [&](const std::optional<X11Property>& wmClass) {
        ClassNames names;
        if (!wmClass) return names;
        // The instance name, then the class name.
        std::vector<std::string> texts = wmClass->texts(decoder);
        if (!texts.empty() && !texts[0].empty()) names.instanceName = texts[0];
        if (texts.size() > 1 && !texts[1].empty()) names.className = texts[1];
        return names;
    };
    // Each property of all the windows asked at once: a program may come with many.
    // The leader that the windows name (the group of WM_HINTS, else WM_CLIENT_LEADER) is the
    // program's main window, mapped or not.
    constexpr std::uint32_t windowGroupHint = 1u << 6;
    const std::vector<PropertyRead> hints =
        readProperties(windows, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 9);
    const std::vector<PropertyRead> clientLeaders =
        readProperties(windows, connection_->atom("WM_CLIENT_LEADER"), XCB_ATOM_WINDOW, 1);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        xcb_window_t leader = XCB_NONE;
        if (hints[i].value) {
            const std::vector<std::uint32_t> values = hints[i].value->values32();
            if (values.size() > 8 && (values[0] & windowGroupHint)) leader = values[8];
        }
        if (leader == XCB_NONE && clientLeaders[i].value &&
            !clientLeaders[i].value->values32().empty()) {
            leader = clientLeaders[i].value->values32()[0];
        }
        if (leader == XCB_NONE) continue;
        ClassNames names =
            namesOf(readProperties({leader}, XCB_ATOM_WM_CLASS, XCB_ATOM_ANY, 256)[0].value);
        if (names.className && !isSecondaryClass(names.className)) return names;
        break;
    }
    // Else the first window it mapped that belongs to no other: not transient for one, not of
    // a class toolkits give further windows.
    const std::vector<PropertyRead> classes =
        readProperties(windows, XCB_ATOM_WM_CLASS, XCB_ATOM_ANY, 256);
    const std::vector<PropertyRead> transientFor =
        readProperties(windows, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    bool secondary = false;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        ClassNames names = namesOf(classes[i].value);
        if (!names.className && !names.instanceName) continue;
        const bool transient = transientFor[i].value &&
                               !transientFor[i].value->values32().empty() &&
                               transientFor[i].value->values32()[0] != XCB_NONE;
        if (!transient && !isSecondaryClass(names.className)) return names;
        secondary = true;
    }
    // Only secondary windows to go by: no class names the program yet.
    ClassNames none;
    none.secondary = secondary;
    return none;
}

X11Workspace::Application X11Workspace::describe(pid_t pid,
                                                 const std::vector<xcb_window_t>& windows,
                                                 const std::vector<Application>& known) {
    ApplicationTraits traits;
    for (const PropertyRead& id : readProperties(windows, gtkApplicationId_, utf8String_, 256)) {
        if (!id.value) continue;
        std::string text = id.value->text(connection_->textDecoder());
        if (!text.empty()) {
            traits.applicationId = text;
            break;
        }
    }
    const ClassNames main = mainClass(windows);
    traits.instanceName = main.instanceName;
    traits.className = main.className;
    if (main.secondary) {
        provisional_.insert(pid);
    } else {
        provisional_.erase(pid);
    }
    auto facts = processFacts_.find(pid);
    if (facts == processFacts_.end()) {
        auto [names, arguments] = readProcess(pid);
        facts =
            processFacts_.emplace(pid, ProcessFacts{std::move(names), std::move(arguments)}).first;
    }
    traits.executableNames = facts->second.executableNames;
    traits.arguments = facts->second.arguments;
    traits.hasOrdinaryWindows = hasOrdinaryWindows(pid);

    X11RunningApplication::Description description{.pid = pid};
    if (auto installed = catalog_->match(traits)) {
        description.bundleIdentifier = installed->id;
        description.bundleURL = installed->file;
        description.localizedName = installed->entry.localeString("Name", options_.locale);
        if (auto icon = installed->entry.string("Icon"))
            description.entryIcon = imageForIconName(*icon, options_.iconTheme.get());
        if (installed->entry.noDisplay())
            description.activationPolicy = ActivationPolicy::accessory;
    }
    if (!description.bundleIdentifier || !description.localizedName) {
        const std::optional<std::string> ownName =
            traits.className ? traits.className : processName(pid);
        if (!description.bundleIdentifier && ownName) {
            // One process is one application: a second of the same name takes its process
            // into its identity, which stays its own for as long as it runs.
            Bundle program = programBundle(*ownName);
            const bool taken =
                std::any_of(known.begin(), known.end(), [&](const Application& other) {
                    return other->processIdentifier() != pid &&
                           other->bundleIdentifier() == program.bundleIdentifier;
                });
            if (taken) program = programBundle(*ownName + "#" + std::to_string(pid));
            description.bundleIdentifier = program.bundleIdentifier;
            description.bundleURL = program.url;
            description.fallbackIcon = genericProgramIcon(options_.iconTheme.get());
        }
        if (!description.localizedName) description.localizedName = ownName;
    }
    auto application = std::make_shared<X11RunningApplication>(std::move(description));
    updateWindowIcon(application, windows);
    return application;
}

X11Workspace::Application X11Workspace::describeSelf() {
    const Bundle& bundle = options_.mainBundle;
    X11RunningApplication::Description description{
        .pid = ::getpid(), .bundleIdentifier = bundle.bundleIdentifier, .bundleURL = bundle.url};
    for (const auto& dictionary : {bundle.localizedInfoDictionary, bundle.infoDictionary}) {
        if (description.localizedName || !dictionary) continue;
        if (const PropertyListValue* name = dictionary->find("CFBundleName")) {
            if (const std::string* text = name->string()) description.localizedName = *text;
        }
    }
    if (!description.localizedName) description.localizedName = processName(::getpid());
    return std::make_shared<X11RunningApplication>(std::move(description));
}

void X11Workspace::updateWindowIcon(const Application& application,
                                    const std::vector<xcb_window_t>& windows) {
    if (!application->usesWindowIcon()) return;
    // Held in memory: no file is left behind however the program ends.
    std::optional<Image> image;
    for (xcb_window_t window : windows) {
        try {
            auto property =
                windows_.property(window, connection_->ewmh()->_NET_WM_ICON, XCB_ATOM_CARDINAL);
            if (!property) continue;
            auto icon = chooseWindowIcon(property->values32());
            if (!icon) continue;
            // Handed over as pixels: the views make their image of them where they lie.
            image = Image::ofPixels(std::move(*icon));
            break;
        } catch (const X11Error& error) {
            if (error.kind() != X11Error::Kind::windowGone) throw;
        }
    }
    application->setWindowIcon(std::move(image));
}

std::vector<std::shared_ptr<RunningApplication>> X11Workspace::runningApplications() const {
    std::lock_guard lock{mutex_};
    return {applications_.begin(), applications_.end()};
}

std::shared_ptr<RunningApplication> X11Workspace::runningApplication(pid_t pid) const {
    pid = connection_->applicationProcesses().applicationOf(pid);
    std::lock_guard lock{mutex_};
    for (const Application& application : applications_) {
        if (application->processIdentifier() == pid) return application;
    }
    return nullptr;
}

std::shared_ptr<RunningApplication> X11Workspace::currentApplication() const {
    std::lock_guard lock{mutex_};
    return current_;
}

std::shared_ptr<RunningApplication> X11Workspace::frontmostApplication() const {
    std::lock_guard lock{mutex_};
    return frontmost_;
}

Cancellable X11Workspace::observeFrontmostApplication(ApplicationHandler handler) {
    handler(frontmostApplication());
    return frontmostChanged_.connect(std::move(handler));
}

Cancellable X11Workspace::observeLaunches(ApplicationHandler handler) {
    return launched_.connect(std::move(handler));
}

Cancellable X11Workspace::observeTerminations(ApplicationHandler handler) {
    return terminated_.connect(std::move(handler));
}

}  // namespace platform::xdg
