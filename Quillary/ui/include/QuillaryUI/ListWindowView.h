#pragma once

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Quillary/ListWindowContent.h"
#include "Quillary/PermissionRequestViewModel.h"
#include "QuillaryUI/AppMenu.h"
#include "QuillaryUI/Images.h"
#include "QuillaryUI/ListRowsView.h"
#include "QuillaryUI/PermissionRequestView.h"
#include "platform/desktop/EventMonitors.h"

namespace quillary::ui {

// The list panel's content: the application menu over the selected application's windows
// (or the line saying it has none), the permission request while the permission is missing,
// or the text of another listing failure. It follows the model's state whenever it changes,
// also while the panel is hidden, so that showing the panel only maps what is already laid out
// at its final size; a state that changes nothing it shows costs no layout and no drawing. A
// row whose window reads as before is kept (its hover state reset while the panel is hidden, as
// a new row's would be); only new or changed windows get new rows. The panel shows centred on
// the pointer, so the row at its centre is hovered before it maps: the pointer's arrival then
// changes nothing and draws nothing.
//
// Given a largest size (the panel's work area), it keeps to it: the rows that do not fit
// scroll, by the wheel or, while the panel shows, by the arrow, page and Home and End keys
// typed anywhere (observed, as the chord is: the focused application gets them too), and
// titles too long for the width end in "…" with the whole title as their tooltip. Each
// showing starts at the top of the list. Main thread only.
class ListWindowView final : public QWidget {
    Q_OBJECT

public:
    // `relaunch` is what the permission request's "Relaunch App" does.
    ListWindowView(std::shared_ptr<ListWindowViewModel> vm,
                   std::shared_ptr<PermissionRequestViewModel> permission,
                   std::weak_ptr<ListRowCoordinator> coordinator, const Images& images,
                   std::function<void()> relaunch, QWidget* parent = nullptr);
    ~ListWindowView() override;

    // Where the keys that scroll the rows are heard while the panel shows; none: no keys.
    void setKeyEventMonitors(std::shared_ptr<platform::EventMonitors> monitors);
    // The work area the panel is kept within as it shows (its window's), the one place the
    // panel is placed by; nothing where the desktop tells none, the toolkit's screen standing.
    void setWorkArea(std::function<std::optional<QRect>()> area) { workArea_ = std::move(area); }

    const ListWindowContent& content() const { return content_; }

    // The application menu's button, shown with the list; the menu fills itself from the
    // model's state each time it opens.
    QToolButton* appMenuButton() const { return menuButton_; }
    AppMenu* appMenu() const { return menu_; }
    // What the current build shows; empty or null where it shows something else.
    ListRowsView* rows() const { return rows_; }
    int dividerCount() const { return rows_ ? rows_->dividerCount() : 0; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QLabel* errorLabel() const { return errorLabel_; }
    PermissionRequestView* permissionView() const { return permissionView_; }
    // What holds the rows and scrolls them; null where no rows show.
    QScrollArea* rowScroller() const { return scroller_; }

    // As large as the content is, and wider by a scroll bar when it is taller than it may be.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fillMenu();
    // Replaces what shows under the menu, the old body going once any click on it has returned.
    void setBody(QWidget* body);
    // Brings the rows in line with content_'s windows, keeping the rows that still hold; false
    // when that changes nothing shown.
    bool updateRows();
    // The most height the rows may show in.
    int rowRoom() const;
    // Lays out the changed content and sizes the window to it now, while it may be hidden:
    // a hidden window's layouts wait for it to show, and it would be mapped at its old size.
    void settleLayout();
    // Hovers the row at the window's centre, where the pointer is as the panel shows.
    void presumeHover();
    // Takes back the presumed hover unless the pointer, at `position` in the window, is there.
    void correctPresumedHover(std::optional<QPoint> position);
    // The row under `position`, in the window's coordinates, or -1.
    int rowAt(QPoint position) const;
    // Scrolls the rows by a key that scrolls; false for any other key.
    bool scrollByKey(const platform::Event& event);
    void removeKeyMonitors();

    std::shared_ptr<ListWindowViewModel> vm_;
    std::shared_ptr<PermissionRequestViewModel> permission_;
    std::weak_ptr<ListRowCoordinator> coordinator_;
    const Images& images_;
    std::function<void()> relaunch_;

    ListWindowContent content_;
    QToolButton* menuButton_ = nullptr;
    AppMenu* menu_ = nullptr;
    QWidget* body_ = nullptr;
    // The body while it lists rows: it scrolls the rows.
    QScrollArea* scroller_ = nullptr;
    ListRowsView* rows_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    PermissionRequestView* permissionView_ = nullptr;
    // The window whose row was hovered at the last show before the pointer was seen over it.
    ListWindowViewModel::Window presumed_;
    // Takes the presumed hover back when the pointer has not come over the window at all.
    QTimer* presumedCheck_ = nullptr;
    // The icons of the menu's entries as last built, each with the images it was drawn from.
    struct MenuIcon {
        std::vector<platform::Image> candidates;
        QIcon icon;
    };
    std::vector<MenuIcon> menuIcons_;
    platform::Cancellable stateObservation_;
    std::shared_ptr<platform::EventMonitors> keyEventMonitors_;
    std::function<std::optional<QRect>()> workArea_;
    // Installed while the panel shows.
    std::vector<platform::EventMonitorToken> keyMonitors_;
};

}  // namespace quillary::ui
