#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <functional>
#include <memory>

#include "Quillary/ListWindowContent.h"

namespace quillary::ui {

// A small round button in the manner of a window's title-bar buttons: a disc in its colour,
// showing its symbol while the row is hovered. Its opacity dims the colour, not its action.
class TrafficButton final : public QAbstractButton {
    Q_OBJECT

public:
    TrafficButton(TrafficButtonAppearance appearance, QWidget* parent = nullptr);

    const TrafficButtonAppearance& appearance() const { return appearance_; }
    QColor color() const;
    // The symbol drawn now.
    std::string symbol() const { return appearance_.symbol(showSymbol_); }
    void setShowSymbol(bool show);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TrafficButtonAppearance appearance_;
    bool showSymbol_ = false;
};

// One listed window: its close, minimise and zoom buttons, then its title (bold for the main
// window, italic and half transparent when minimised; shortened with "…" where the row is too
// narrow for it, the whole title then its tooltip). The whole row is a borderless button that
// raises the window; the pointer over it shows the buttons' symbols. The row shows the window
// as it was when built.
class ListRowView final : public QAbstractButton {
    Q_OBJECT

public:
    // `appearance` is the window's, as ListRowAppearance::of reads it.
    ListRowView(ListWindowViewModel::Window window, ListRowAppearance appearance,
                std::weak_ptr<ListRowCoordinator> coordinator, QWidget* parent = nullptr);

    const ListWindowViewModel::Window& window() const { return window_; }
    ListRowVM& vm() { return vm_; }
    const ListRowAppearance& appearance() const { return appearance_; }
    TrafficButton* closeButton() const { return buttons_[0]; }
    TrafficButton* minimizeButton() const { return buttons_[1]; }
    TrafficButton* zoomButton() const { return buttons_[2]; }
    QLabel* titleLabel() const { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Calls the coordinator, if it is still there, with the row's window.
    void act(const std::function<void(ListRowCoordinator&, const handwell::Application::Window&)>&
                 action);

    ListWindowViewModel::Window window_;
    std::weak_ptr<ListRowCoordinator> coordinator_;
    ListRowVM vm_;
    ListRowAppearance appearance_;
    std::array<TrafficButton*, 3> buttons_{};
    QLabel* title_ = nullptr;
    platform::Cancellable hover_;
};

}  // namespace quillary::ui
