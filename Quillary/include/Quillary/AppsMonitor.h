#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "Handwell/Application.h"
#include "Handwell/Desktop.h"
#include "Quillary/Observed.h"
#include "Quillary/Preferences.h"
#include "platform/values/Cancellable.h"
#include "platform/desktop/Bundle.h"
#include "platform/desktop/Workspace.h"

namespace quillary {

// The application's picture of the other running applications and how the user sorted them:
// favourites, hidden ones and the rest. It scans the workspace once when made and then follows
// launches and terminations, so readers always see current, sorted lists without scanning. It
// hands out one accessibility element per application, made on first use and kept until the
// application quits, and applies the user's "Favorite", "Hide", "Unfavorite" and "Unhide"
// choices to the lists and the preferences, keeping the favourite and hidden sets apart.
//
// Preference changes made elsewhere are picked up at the next launch (for the launched
// application) or grouping change. Main thread only.
class AppsMonitor : public std::enable_shared_from_this<AppsMonitor> {
    struct Passkey {};

public:
    enum class AppGrouping { track, favorite, hidden, noTrack };

    using Application = std::shared_ptr<platform::RunningApplication>;
    using RunningApps = std::map<AppGrouping, std::vector<Application>>;
    using AppElementCache = std::map<Application, std::shared_ptr<handwell::Application>>;

    static constexpr const char* didLaunchApplication = "didLaunchApplication";
    static constexpr const char* didTerminateApplication = "didTerminateApplication";

    // Scans the workspace, then follows its launches and terminations.
    static std::shared_ptr<AppsMonitor> make(std::shared_ptr<platform::Workspace> workspace,
                                             std::shared_ptr<const platform::Bundles> bundles,
                                             std::shared_ptr<const handwell::Desktop> desktop,
                                             std::shared_ptr<corvalo::DefaultsManager> defaults);
    AppsMonitor(Passkey, std::shared_ptr<platform::Workspace> workspace,
                std::shared_ptr<const platform::Bundles> bundles,
                std::shared_ptr<const handwell::Desktop> desktop,
                std::shared_ptr<corvalo::DefaultsManager> defaults);

    // The running applications by grouping, each list in display order. A grouping without
    // members may be absent or hold an empty list.
    const RunningApps& runningApps() const { return runningApps_.get(); }
    // Replaces the map; announced only when it differs (by grouping, length, order or object).
    void setRunningApps(RunningApps apps) { runningApps_.setIfChanged(std::move(apps)); }
    [[nodiscard]] platform::Cancellable observeRunningApps(std::function<void()> observer) const {
        return runningApps_.observe(std::move(observer));
    }
    const AppElementCache& appElementCache() const { return appElementCache_.get(); }
    [[nodiscard]] platform::Cancellable observeAppElementCache(
        std::function<void()> observer) const {
        return appElementCache_.observe(std::move(observer));
    }
    const std::map<std::string, platform::Cancellable>& observableCancellables() const {
        return observableCancellables_;
    }
    const std::shared_ptr<corvalo::DefaultsManager>& defaults() const { return defaults_; }

    // The application's cached accessibility element, made and kept on first use; nothing for
    // an application that has ended (and then nothing is kept).
    std::shared_ptr<handwell::Application> appElement(const Application& application);

    // Not eligible or without bundle identifier: noTrack; else favorite when the identifier
    // is a favourite (also when it is hidden too), hidden when hidden, else track. Sets not
    // given are read from the preferences.
    AppGrouping grouping(const platform::RunningApplication& application,
                         const std::optional<preferences::BundleIdentifiers>& favorites = {},
                         const std::optional<preferences::BundleIdentifiers>& hidden = {}) const;

    // Applies the user's choice for a bundle identifier: takes its running application (if
    // any) out of the track, hidden and favorite lists, updates the favourite and hidden sets,
    // and (except for noTrack) lists the application under the target.
    void setGrouping(const std::string& bundleIdentifier, AppGrouping target);

    // Eligible for the panel: the file viewer at its system location, or an application whose
    // bundle lies directly in an applications directory and is neither an agent
    // ("LSUIElement") nor a background-only application ("LSBackgroundOnly").
    bool isTrackable(const platform::RunningApplication& application) const;

    void refreshRunningApps();
    void regroup(const std::vector<Application>& applications);
    void appLaunched(const Application& application);
    void appTerminated(const Application& application);

    // Whether a goes before b: by localized name, else bundle file name, else bundle
    // identifier, else the object's description; compared as a reader of the user's language
    // orders names (its alphabet, case ignored: "gedit" before "Xfce Terminal").
    static bool displayOrder(const platform::RunningApplication& a,
                             const platform::RunningApplication& b);

private:
    void startObserving();
    // Stable sort by display order.
    static void sortByDisplayOrder(std::vector<Application>& applications);

    std::shared_ptr<platform::Workspace> workspace_;
    std::shared_ptr<const platform::Bundles> bundles_;
    std::shared_ptr<const handwell::Desktop> desktop_;

    std::map<std::string, platform::Cancellable> observableCancellables_;
    Observed<RunningApps> runningApps_;
    Observed<AppElementCache> appElementCache_;
    std::shared_ptr<corvalo::DefaultsManager> defaults_;
};

}  // namespace quillary
