#include "Quillary/ListWindowContent.h"

#include <exception>

#include "Handwell/AttributeName.h"
#include "Quillary/AppInfo.h"
#include "platform/values/Graphemes.h"
#include "platform/values/NSError.h"
#include "platform/values/Utf8.h"

namespace quillary {
namespace {

// What a title may take of UTF-8 before it is cut, whatever its characters: enough for
// longestRowTitle of them but the most composed (an emoji sequence of joined people, a letter
// with many marks), so that a title of any length costs about as much as a long one.
constexpr std::size_t longestRowTitleBytes = longestRowTitle * 16;

// Control characters (C0, DEL, C1) and the line and paragraph separators: each would break or
// garble the row's one line.
bool breaksTheLine(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

using Color = TrafficButtonAppearance::Color;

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

std::string rowTitle(std::string_view title) {
    std::string_view head = title.substr(0, longestRowTitleBytes);
    const bool headCut = head.size() < title.size();
    // Not in the middle of a character's bytes: at most three of them go.
    const auto continues = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; };
    for (int i = 0; i < 3 && headCut && !head.empty() && continues(title[head.size()]); ++i) {
        head.remove_suffix(1);
    }
    std::string line;
    line.reserve(head.size() + 3);
    for (std::size_t at = 0; at < head.size();) {
        const std::optional<platform::LeadingCodePoint> next =
            platform::leadingCodePoint(head.substr(at));
        if (!next) {
            line += head[at++];
            continue;
        }
        const char32_t c = next->codePoint;
        if (c == U'\r' && at + 1 < head.size() && head[at + 1] == '\n') {
            // A CR LF pair is one line break: its LF makes the space.
        } else if (breaksTheLine(c)) {
            line += ' ';
        } else {
            line.append(head.substr(at, next->length));
        }
        at += next->length;
    }
    // Every character takes at least a byte: a line no longer in bytes needs no counting.
    if (!headCut && line.size() <= longestRowTitle) return line;
    const std::vector<std::size_t> boundaries = platform::graphemeBoundaries(line);
    std::size_t characters = boundaries.size() - 1;
    // The head's last character may go on past it.
    if (headCut && characters > 0) --characters;
    if (!headCut && characters <= longestRowTitle) return line;
    line.resize(boundaries[std::min(characters, longestRowTitle)]);
    return line + "…";
}

ListRowAppearance ListRowAppearance::of(const handwell::Application::Window& window) {
    return of({std::make_shared<handwell::Application::Window>(window.element(), window.workspace())})
        .front();
}

std::vector<ListRowAppearance> ListRowAppearance::of(
    const std::vector<ListWindowViewModel::Window>& windows) {
    using handwell::AttributeName;
    using Values = handwell::UIElement::AttributeValues;
    const std::array<AttributeName, 3> buttonNames{
        AttributeName::closeButton, AttributeName::minimizeButton, AttributeName::zoomButton};
    // Two reads for all the rows: the windows', then their buttons'.
    const std::vector<Values> read = handwell::UIElement::readAttributes(
        windows, {buttonNames[0], buttonNames[1], buttonNames[2], AttributeName::title,
                  AttributeName::main, AttributeName::minimized});
    std::vector<std::shared_ptr<handwell::UIElement>> buttons;
    for (const Values& window : read) {
        for (const AttributeName& name : buttonNames) {
            buttons.push_back(window.get<std::shared_ptr<handwell::UIElement>>(name).value_or(nullptr));
        }
    }
    const std::vector<Values> enabled =
        handwell::UIElement::readAttributes(buttons, {AttributeName::enabled});

    std::vector<ListRowAppearance> rows;
    rows.reserve(read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        // A missing or unreadable button, or one whose "AXEnabled" is not true, is dimmed.
        auto opacity = [&](std::size_t button) {
            const std::size_t at = i * buttonNames.size() + button;
            if (!buttons[at]) return 0.2;
            return enabled[at].get<bool>(AttributeName::enabled).value_or(false) ? 1.0 : 0.2;
        };
        ListRowAppearance row{
            .buttons = {TrafficButtonAppearance{Color::red, "x.circle.fill", opacity(0)},
                        TrafficButtonAppearance{Color::yellow, "minus.circle.fill", opacity(1)},
                        TrafficButtonAppearance{Color::green, "viewfinder.circle.fill", opacity(2)}},
            .title = rowTitle(read[i].get<std::string>(AttributeName::title).value_or("Unknown")),
            .bold = read[i].get<bool>(AttributeName::main).value_or(false),
            .italic = read[i].get<bool>(AttributeName::minimized).value_or(false),
        };
        row.titleOpacity = row.italic ? 0.5 : 1.0;
        rows.push_back(std::move(row));
    }
    return rows;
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
