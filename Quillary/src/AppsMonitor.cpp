#include "Quillary/AppsMonitor.h"

#include <algorithm>
#include <iterator>

#include "Corvalo/CollectionHelpers.h"
#include "Quillary/AppInfo.h"
#include "platform/values/TextCollation.h"

namespace quillary {
namespace {

// The path's components without a trailing empty one: "/System/Library/" gives "/", "System",
// "Library".
std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path.lexically_normal()) {
        if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
}

// The directory as compared: normalized, without a trailing separator.
std::filesystem::path directoryForm(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

bool isTrue(const platform::PropertyListDictionary& dictionary, std::string_view key) {
    const platform::PropertyListValue* value = dictionary.find(key);
    return value && value->boolean() && *value->boolean();
}

std::string displayKey(const platform::RunningApplication& application) {
    if (auto name = application.localizedName()) return *name;
    if (auto url = application.bundleURL()) return lastPathComponent(*url);
    if (auto identifier = application.bundleIdentifier()) return *identifier;
    return platform::describe(application);
}

// The order of names in the user's language, made once: the locale is the process's, and
// making a collation loads its rules.
const platform::TextCollation& namesOrder() {
    static const platform::TextCollation collation = platform::TextCollation::forEnvironment();
    return collation;
}

bool contains(const std::vector<AppsMonitor::Application>& list,
              const AppsMonitor::Application& application) {
    return std::find(list.begin(), list.end(), application) != list.end();
}

}  // namespace

std::shared_ptr<AppsMonitor> AppsMonitor::make(std::shared_ptr<platform::Workspace> workspace,
                                               std::shared_ptr<const platform::Bundles> bundles,
                                               std::shared_ptr<const handwell::Desktop> desktop,
                                               std::shared_ptr<corvalo::DefaultsManager> defaults) {
    auto monitor =
        std::make_shared<AppsMonitor>(Passkey{}, std::move(workspace), std::move(bundles),
                                      std::move(desktop), std::move(defaults));
    monitor->refreshRunningApps();
    monitor->startObserving();
    return monitor;
}

AppsMonitor::AppsMonitor(Passkey, std::shared_ptr<platform::Workspace> workspace,
                         std::shared_ptr<const platform::Bundles> bundles,
                         std::shared_ptr<const handwell::Desktop> desktop,
                         std::shared_ptr<corvalo::DefaultsManager> defaults)
    : workspace_(std::move(workspace)),
      bundles_(std::move(bundles)),
      desktop_(std::move(desktop)),
      defaults_(std::move(defaults)) {}

void AppsMonitor::startObserving() {
    std::weak_ptr<AppsMonitor> weak = weak_from_this();
    observableCancellables_.emplace(
        didLaunchApplication, workspace_->observeLaunches([weak](const Application& application) {
            auto self = weak.lock();
            if (self && application) self->appLaunched(application);
        }));
    observableCancellables_.emplace(
        didTerminateApplication,
        workspace_->observeTerminations([weak](const Application& application) {
            auto self = weak.lock();
            if (self && application) self->appTerminated(application);
        }));
}

std::shared_ptr<handwell::Application> AppsMonitor::appElement(const Application& application) {
    const auto& cache = appElementCache_.get();
    if (auto it = cache.find(application); it != cache.end()) return it->second;
    auto element = handwell::Application::make(*desktop_, *application);
    appElementCache_.modify([&](AppElementCache& entries) {
        if (element) entries[application] = element;
    });
    return element;
}

AppsMonitor::AppGrouping AppsMonitor::grouping(
    const platform::RunningApplication& application,
    const std::optional<preferences::BundleIdentifiers>& favorites,
    const std::optional<preferences::BundleIdentifiers>& hidden) const {
    if (!isTrackable(application)) return AppGrouping::noTrack;
    const std::optional<std::string> identifier = application.bundleIdentifier();
    if (!identifier) return AppGrouping::noTrack;
    const auto favoriteSet =
        favorites ? *favorites : defaults_->getValue(preferences::favoriteApps());
    const auto hiddenSet = hidden ? *hidden : defaults_->getValue(preferences::hiddenApps());
    if (favoriteSet.contains(*identifier)) return AppGrouping::favorite;
    if (hiddenSet.contains(*identifier)) return AppGrouping::hidden;
    return AppGrouping::track;
}

bool AppsMonitor::isTrackable(const platform::RunningApplication& application) const {
    const std::optional<std::filesystem::path> url = application.bundleURL();
    if (!url) return false;
    const std::vector<std::string> parts = components(*url);
    if (parts.size() >= 4 && parts.back() == "Finder.app" && parts[parts.size() - 4] == "System" &&
        parts[parts.size() - 3] == "Library" && parts[parts.size() - 2] == "CoreServices") {
        return true;
    }
    const std::optional<platform::Bundle> bundle = bundles_->bundle(*url);
    if (!bundle || !bundle->infoDictionary) return false;
    if (isTrue(*bundle->infoDictionary, "LSUIElement") ||
        isTrue(*bundle->infoDictionary, "LSBackgroundOnly")) {
        return false;
    }
    const std::filesystem::path parent = directoryForm(directoryForm(*url).parent_path());
    for (const auto& directory : bundles_->applicationsDirectories()) {
        if (parent == directoryForm(directory)) return true;
    }
    return false;
}

void AppsMonitor::refreshRunningApps() {
    std::vector<Application> eligible;
    for (const auto& application : workspace_->runningApplications()) {
        if (application && isTrackable(*application)) eligible.push_back(application);
    }
    regroup(eligible);
}

void AppsMonitor::regroup(const std::vector<Application>& applications) {
    const auto favorites = defaults_->getValue(preferences::favoriteApps());
    const auto hidden = defaults_->getValue(preferences::hiddenApps());
    auto groups = corvalo::nfurcate(applications, [&](const Application& application) {
        return grouping(*application, favorites, hidden);
    });
    RunningApps apps;
    for (auto& [group, list] : groups) {
        sortByDisplayOrder(list);
        apps.emplace(group, std::move(list));
    }
    setRunningApps(std::move(apps));
}

void AppsMonitor::appLaunched(const Application& application) {
    // A desktop may report an application it reported before (or that the scan found): it is
    // listed once.
    for (const auto& [group, list] : runningApps_.get()) {
        if (contains(list, application)) return;
    }
    const AppGrouping group = grouping(*application);
    runningApps_.modify([&](RunningApps& apps) {
        auto& list = apps[group];
        list.push_back(application);
        sortByDisplayOrder(list);
    });
}

void AppsMonitor::appTerminated(const Application& application) {
    appElementCache_.modify([&](AppElementCache& entries) { entries.erase(application); });
    RunningApps remaining = runningApps_.get();
    for (auto& [group, list] : remaining) std::erase(list, application);
    setRunningApps(std::move(remaining));
}

void AppsMonitor::setGrouping(const std::string& bundleIdentifier, AppGrouping target) {
    Application found;
    for (const auto& [group, list] : runningApps_.get()) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Application& application) {
            return application->bundleIdentifier() == bundleIdentifier;
        });
        if (it != list.end()) {
            found = *it;
            break;
        }
    }
    if (found) {
        for (AppGrouping group : {AppGrouping::track, AppGrouping::hidden, AppGrouping::favorite}) {
            runningApps_.modify([&](RunningApps& apps) {
                if (auto it = apps.find(group); it != apps.end()) std::erase(it->second, found);
            });
        }
    }
    if (target == AppGrouping::noTrack) return;
    // Both sets are written back, changed or not, favourites first.
    defaults_->modify(preferences::favoriteApps(), [&](preferences::BundleIdentifiers& favorites) {
        if (target == AppGrouping::favorite) {
            favorites.insert(bundleIdentifier);
        } else {
            favorites.erase(bundleIdentifier);
        }
    });
    defaults_->modify(preferences::hiddenApps(), [&](preferences::BundleIdentifiers& hidden) {
        if (target == AppGrouping::hidden) {
            hidden.insert(bundleIdentifier);
        } else {
            hidden.erase(bundleIdentifier);
        }
    });
    if (!found) return;
    runningApps_.modify([&](RunningApps& apps) {
        auto& list = apps[target];
        list.push_back(found);
        sortByDisplayOrder(list);
    });
}

bool AppsMonitor::displayOrder(const platform::RunningApplication& a,
                               const platform::RunningApplication& b) {
    return namesOrder().compare(displayKey(a), displayKey(b)) < 0;
}

void AppsMonitor::sortByDisplayOrder(std::vector<Application>& applications) {
    // Each key is made once; the sort compares the keys' bytes.
    std::vector<std::pair<std::string, Application>> keyed;
    keyed.reserve(applications.size());
    for (auto& application : applications) {
        keyed.emplace_back(namesOrder().sortKey(displayKey(*application)), std::move(application));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) applications[i] = std::move(keyed[i].second);
}

}  // namespace quillary
