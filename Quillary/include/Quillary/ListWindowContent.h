#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Handwell/Application.h"
#include "Quillary/AppsMonitor.h"
#include "Quillary/ListWindowViewModel.h"
#include "Quillary/Observed.h"
#include "platform/desktop/Image.h"

// What the list panel draws, worked out from its models without any toolkit: the views only
// lay it out, so the rules can be tested on their own.
namespace quillary {

// Receives a click on a row of the list: the root coordinator.
class ListWindowViewCoordinator {
public:
    virtual ~ListWindowViewCoordinator() = default;
    virtual void raiseWindow(const handwell::Application::Window& window) = 0;
};

// Receives the row's window buttons, and the row's click.
class ListRowCoordinator : public ListWindowViewCoordinator {
public:
    virtual void closeWindow(const handwell::Application::Window& window) = 0;
    virtual void toggleMinimize(const handwell::Application::Window& window) = 0;
    virtual void toggleZoom(const handwell::Application::Window& window) = 0;
};

// The hover state of one row: its buttons show their symbols while the pointer is over it.
// A change is announced only when the value differs.
class ListRowVM {
public:
    bool showButtonIcons() const { return showButtonIcons_.get(); }
    void setShowButtonIcons(bool show) { showButtonIcons_.setIfChanged(show); }
    [[nodiscard]] platform::Cancellable observeShowButtonIcons(
        std::function<void()> observer) const {
        return showButtonIcons_.observe(std::move(observer));
    }

private:
    Observed<bool> showButtonIcons_{false};
};

// One of a row's three round buttons, in the colours of a window's title-bar buttons.
struct TrafficButtonAppearance {
    enum class Color { red, yellow, green };

    Color color;
    // The symbol shown while the row is hovered; otherwise a plain "circle.fill".
    std::string hoverSymbol;
    // 1, or 0.2 when the window lacks the button or it is not enabled; dimmed buttons still act.
    double opacity = 1.0;

    std::string symbol(bool showButtonIcons) const {
        return showButtonIcons ? hoverSymbol : std::string("circle.fill");
    }

    friend bool operator==(const TrafficButtonAppearance&,
                           const TrafficButtonAppearance&) = default;
};

// The most characters of a title a row keeps: more than the widest screen could show in the
// rows' font, so that a title's length costs nothing past what can be seen.
inline constexpr std::size_t longestRowTitle = 2000;

// A window title as a row shows it: on one line, each line break (a CR LF pair being one) and
// each other control character a space, cut between two characters after longestRowTitle of
// them with "…" added. Bytes that are no UTF-8 are left as they are.
std::string rowTitle(std::string_view title);

// A row as the window was when the row was built: every read that fails counts as false,
// a missing title as "Unknown", the title as rowTitle gives it.
struct ListRowAppearance {
    // Close, minimise, zoom.
    std::array<TrafficButtonAppearance, 3> buttons;
    std::string title;
    bool bold = false;            // the application's main window
    bool italic = false;          // minimised
    double titleOpacity = 1.0;    // 0.5 when minimised

    static ListRowAppearance of(const handwell::Application::Window& window);
    // The rows of many windows, read together: what `of` gives for each, in two calls to
    // the desktop whatever the number of rows.
    static std::vector<ListRowAppearance> of(const std::vector<ListWindowViewModel::Window>& windows);

    friend bool operator==(const ListRowAppearance&, const ListRowAppearance&) = default;
};

// The panel's content for a state.
struct ListWindowContent {
    enum class Kind {
        permissionRequest,  // the permission is missing: the permission request view
        errorText,          // another failure: its text
        windows,            // the application menu, then the rows or the empty text
    };

    Kind kind = Kind::windows;
    std::string errorText;
    std::string menuLabel;
    // "<Name> currently has no open windows." when there is no row.
    std::optional<std::string> emptyText;
    std::vector<ListWindowViewModel::Window> windows;
    AppsMonitor::RunningApps apps;

    static ListWindowContent of(const ListWindowViewModel::State& state);
};

// The application menu: favourites, a divider, then the other tracked applications. Each entry
// selects its application when chosen, and its submenu changes the application's grouping.
struct AppMenuEntry {
    struct Choice {
        std::string title;  // "Favorite", "Hide" or "Unfavorite"
        AppsMonitor::AppGrouping target;
    };

    AppsMonitor::Application application;
    std::string name;
    // Candidates, best first (see appIcon).
    std::vector<platform::Image> icon;
    std::vector<Choice> choices;
};

struct AppMenuContent {
    std::vector<AppMenuEntry> favorites;  // before the divider, which is always there
    std::vector<AppMenuEntry> tracked;    // after it

    // The submenus follow the groupings the monitor computes now from the preferences.
    static AppMenuContent of(const AppsMonitor::RunningApps& apps, const AppsMonitor& monitor);
};

// A grouping choice of the menu: moves the application to the group and refreshes the list.
// An application without bundle identifier is left alone.
void chooseGrouping(ListWindowViewModel& model, const platform::RunningApplication& application,
                    AppsMonitor::AppGrouping target);

}  // namespace quillary
