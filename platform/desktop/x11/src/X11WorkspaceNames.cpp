// How the X11 workspace names an application: from its desktop entry, found by what its
// windows and its process tell, else from its main window's class or its process's name.
#include <unistd.h>

#include <algorithm>

#include "X11Workspace.h"
#include "platform/desktop/x11/XdgBundles.h"
#include "platform/x11/X11Error.h"

namespace platform::xdg {

namespace {

// The classes toolkits give a program's further top-level windows, whatever the program's own
// class: Tk's toplevel widgets are "Toplevel".
bool isSecondaryClass(const std::optional<std::string>& className) {
    return className == "Toplevel";
}

// The words of a 32-bit property; empty when it is absent.
std::vector<std::uint32_t> words(const X11PropertyRead& read) {
    return read.value ? read.value->values32() : std::vector<std::uint32_t>{};
}

}  // namespace

std::vector<bool> X11Workspace::readOrdinary(const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_window_t> gone;
    const std::vector<std::optional<X11WindowType>> types = windows_.windowTypes(windows, &gone);
    std::vector<bool> ordinary(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Gone meanwhile: the next client list drops it. A program starting up is an
        // application while it shows its splash alone.
        ordinary[i] =
            std::find(gone.begin(), gone.end(), windows[i]) == gone.end() &&
            (!types[i] || !isSessionSurface(*types[i]) || *types[i] == X11WindowType::splash);
    }
    return ordinary;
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

X11Workspace::ClassNames X11Workspace::mainClass(const std::vector<xcb_window_t>& windows) {
    X11TextDecoder& decoder = connection_->textDecoder();
    auto namesOf = [&](const X11PropertyRead& wmClass) {
        ClassNames names;
        if (!wmClass.value) return names;
        // The instance name, then the class name.
        std::vector<std::string> texts = wmClass.value->texts(decoder);
        if (!texts.empty() && !texts[0].empty()) names.instanceName = texts[0];
        if (texts.size() > 1 && !texts[1].empty()) names.className = texts[1];
        return names;
    };
    // Each property of all the windows asked at once: a program may come with many.
    enum { hints, clientLeader, wmClass, transientFor, perWindow };
    std::vector<X11PropertyRequest> requests;
    for (xcb_window_t window : windows) {
        requests.push_back({window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 9});
        requests.push_back({window, connection_->atom("WM_CLIENT_LEADER"), XCB_ATOM_WINDOW, 1});
        requests.push_back({window, XCB_ATOM_WM_CLASS, XCB_ATOM_ANY, 256});
        requests.push_back({window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1});
    }
    const std::vector<X11PropertyRead> reads = windows_.properties(requests);
    auto read = [&](std::size_t window, int property) -> const X11PropertyRead& {
        return reads[window * perWindow + property];
    };

    // The leader the windows name (the group of WM_HINTS, else WM_CLIENT_LEADER): the program's
    // main window when it is one of the windows it shows.
    constexpr std::uint32_t windowGroupHint = 1u << 6;
    xcb_window_t leader = XCB_NONE;
    for (std::size_t i = 0; i < windows.size() && leader == XCB_NONE; ++i) {
        const std::vector<std::uint32_t> hinted = words(read(i, hints));
        if (hinted.size() > 8 && (hinted[0] & windowGroupHint)) leader = hinted[8];
        const std::vector<std::uint32_t> client = words(read(i, clientLeader));
        if (leader == XCB_NONE && !client.empty()) leader = client[0];
    }
    const auto shown = std::find(windows.begin(), windows.end(), leader);
    if (leader != XCB_NONE && shown != windows.end()) {
        ClassNames names =
            namesOf(read(static_cast<std::size_t>(shown - windows.begin()), wmClass));
        if (names.className && !isSecondaryClass(names.className)) return names;
    }
    // Else the first window it mapped that belongs to no other: not transient for one, not of
    // a class toolkits give further windows.
    bool secondary = false;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        ClassNames names = namesOf(read(i, wmClass));
        if (!names.className && !names.instanceName) continue;
        const std::vector<std::uint32_t> owner = words(read(i, transientFor));
        const bool transient = !owner.empty() && owner[0] != XCB_NONE;
        if (!transient && !isSecondaryClass(names.className)) return names;
        secondary = true;
    }
    // Only secondary windows to go by: a leader it keeps hidden names it for now, if it has one
    // (toolkits give it the program's class, or their own); no class otherwise.
    if (leader != XCB_NONE && shown == windows.end()) {
        ClassNames names =
            namesOf(windows_.properties({{leader, XCB_ATOM_WM_CLASS, XCB_ATOM_ANY, 256}}).front());
        if (names.className && !isSecondaryClass(names.className)) {
            names.secondary = true;
            return names;
        }
    }
    ClassNames none;
    none.secondary = secondary;
    return none;
}

const ProcessFacts& X11Workspace::factsOf(pid_t pid) {
    auto facts = processFacts_.find(pid);
    if (facts == processFacts_.end())
        facts = processFacts_.emplace(pid, readProcessFacts(pid)).first;
    return facts->second;
}

X11Workspace::Application X11Workspace::describe(pid_t pid,
                                                 const std::vector<xcb_window_t>& windows,
                                                 const std::vector<Application>& known) {
    ApplicationTraits traits;
    std::vector<X11PropertyRequest> ids;
    for (xcb_window_t window : windows)
        ids.push_back({window, gtkApplicationId_, utf8String_, 256});
    for (const X11PropertyRead& id : windows_.properties(ids)) {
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
    const ProcessFacts& facts = factsOf(pid);
    traits.executableNames = facts.executableNames;
    traits.arguments = facts.arguments;
    traits.hasOrdinaryWindows = hasOrdinaryWindows(pid);

    X11RunningApplication::Description description{.pid = pid};
    if (auto installed = catalog_->match(traits, options_.fileManager)) {
        description.bundleIdentifier = installed->id;
        description.bundleURL = installed->file;
        description.localizedName = installed->entry.localeString("Name", options_.locale);
        if (auto icon = installed->entry.string("Icon"))
            description.entryIcon = imageForIconName(*icon, options_.iconTheme.get());
        description.activationPolicy = activationPolicyOf(*installed, traits);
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
        // Asked of the server and not remembered: an icon is large, and read again only when
        // it changes.
        const X11PropertyRead read =
            readProperties(*connection_, {{window, connection_->ewmh()->_NET_WM_ICON,
                                           XCB_ATOM_CARDINAL, 1u << 20}})
                .front();
        if (!read.value) continue;
        auto icon = chooseWindowIcon(read.value->values32());
        if (!icon) continue;
        // Handed over as pixels: the views make their image of them where they lie.
        image = Image::ofPixels(std::move(*icon));
        break;
    }
    application->setWindowIcon(std::move(image));
}

}  // namespace platform::xdg
