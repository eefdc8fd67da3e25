#include "Quillary/ListWindowContent.h"

#include <exception>

#include "Handwell/AttributeName.h"
#include "Quillary/AppInfo.h"
#include "platform/base/NSError.h"

namespace quillary {
namespace {

using Color = TrafficButtonAppearance::Color;

// A missing or unreadable button, or one whose "AXEnabled" is not true, is dimmed.
double buttonOpacity(const std::shared_ptr<handwell::UIElement>& button) {
    if (!button) return 0.2;
    try {
        if (button->attribute<bool>(handwell::AttributeName::enabled).value_or(false)) return 1.0;
    } catch (const platform::AXError&) {
    }
    return 0.2;
}

std::vector<AppMenuEntry> entries(const AppsMonitor::RunningApps& apps,
                                  AppsMonitor::AppGrouping group, const AppsMonitor& monitor) {
    std::vector<AppMenuEntry> listed;
    auto found = apps.find(group);
    if (found == apps.end()) return listed;
    for (const AppsMonitor::Application& application : found->second) {
        AppMenuEntry entry{application, appDisplayName(*application), appIcon(*application), {}};
        if (monitor.grouping(*application) == AppsMonitor::AppGrouping::favorite) {
            entry.choices = {{"Unfavorite", AppsMonitor::AppGrouping::track}};
        } else {
            entry.choices = {{"Favorite", AppsMonitor::AppGrouping::favorite},
                             {"Hide", AppsMonitor::AppGrouping::hidden}};
        }
        listed.push_back(std::move(entry));
    }
    return listed;
}

}  // namespace

ListRowAppearance ListRowAppearance::of(const handwell::Application::Window& window) {
    ListRowAppearance row{
        .buttons = {TrafficButtonAppearance{Color::red, "x.circle.fill",
                                            buttonOpacity(window.closeButton())},
                    TrafficButtonAppearance{Color::yellow, "minus.circle.fill",
                                            buttonOpacity(window.minimizeButton())},
                    TrafficButtonAppearance{Color::green, "viewfinder.circle.fill",
                                            buttonOpacity(window.zoomButton())}},
        .title = window.title().value_or("Unknown"),
        .bold = window.isMain(),
        .italic = window.isMinimized(),
    };
    row.titleOpacity = row.italic ? 0.5 : 1.0;
    return row;
}

ListWindowContent ListWindowContent::of(const ListWindowViewModel::State& state) {
    ListWindowContent content;
    if (const auto* error = std::get_if<InteractionController::Error>(&state)) {
        if (needsPermission(state)) {
            content.kind = Kind::permissionRequest;
        } else {
            content.kind = Kind::errorText;
            content.errorText =
                platform::NSError::from(std::make_exception_ptr(*error)).localizedDescription();
        }
        return content;
    }
    const auto& listed = std::get<ListWindowViewModel::Windows>(state);
    content.kind = Kind::windows;
    content.windows = listed.windows;
    content.apps = listed.apps;
    if (!listed.selectedApp) {
        // Nothing is selected (no file manager runs, and the menu lists nothing): no
        // application to name, and no claim about anyone's windows.
        content.menuLabel = "Applications";
        content.emptyText = "No application is selected.";
        return content;
    }
    content.menuLabel = appDisplayName(*listed.selectedApp);
    if (content.windows.empty()) {
        content.emptyText = content.menuLabel + " currently has no open windows.";
    }
    return content;
}

AppMenuContent AppMenuContent::of(const AppsMonitor::RunningApps& apps,
                                  const AppsMonitor& monitor) {
    return {entries(apps, AppsMonitor::AppGrouping::favorite, monitor),
            entries(apps, AppsMonitor::AppGrouping::track, monitor)};
}

void chooseGrouping(ListWindowViewModel& model, const platform::RunningApplication& application,
                    AppsMonitor::AppGrouping target) {
    const std::optional<std::string> identifier = application.bundleIdentifier();
    if (!identifier) return;
    model.appsMonitor()->setGrouping(*identifier, target);
    model.refresh();
}

}  // namespace quillary
