#include "QuillaryUI/ListRowView.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "QuillaryUI/Symbols.h"

namespace quillary::ui {
namespace {

// The row's font size for all of its content, in points.
constexpr int rowFontSize = 12;
// The buttons' side, in pixels.
constexpr int buttonSide = 14;

QColor trafficColor(TrafficButtonAppearance::Color color) {
    switch (color) {
        case TrafficButtonAppearance::Color::red:
            return QColor(0xFF, 0x5F, 0x57);
        case TrafficButtonAppearance::Color::yellow:
            return QColor(0xFE, 0xBC, 0x2E);
        case TrafficButtonAppearance::Color::green:
            return QColor(0x28, 0xC8, 0x40);
    }
    return QColor(Qt::gray);
}

// Handles `event` for a button that draws nothing differently under the pointer: the styles
// ask buttons to repaint whole on entering and leaving (Qt::WA_Hover), a repaint that would
// follow the panel's first paint whenever it shows under the pointer.
bool withoutHoverRepaint(QAbstractButton& button, QEvent* event, bool handled) {
    if (event->type() == QEvent::Polish) button.setAttribute(Qt::WA_Hover, false);
    return handled;
}

// A title on one line that ends in "…" where the row is narrower than it, the whole title
// being its tooltip then.
class TitleLabel final : public QLabel {
public:
    TitleLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        // As wide as the title where there is room, down to its first letter where there is not.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    QSize minimumSizeHint() const override {
        const QString least = text().left(1) + QStringLiteral("…");
        return {fontMetrics().horizontalAdvance(least), QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                              shown(area.width()), foregroundRole());
    }
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setToolTip(shown(contentsRect().width()) == text() ? QString() : text());
    }

private:
    QString shown(int width) const {
        return fontMetrics().elidedText(text(), Qt::ElideRight, width);
    }
};

}  // namespace

TrafficButton::TrafficButton(TrafficButtonAppearance appearance, QWidget* parent)
    : QAbstractButton(parent), appearance_(std::move(appearance)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor TrafficButton::color() const {
    QColor color = trafficColor(appearance_.color);
    color.setAlphaF(static_cast<float>(appearance_.opacity));
    return color;
}

void TrafficButton::setShowSymbol(bool show) {
    if (show == showSymbol_) return;
    showSymbol_ = show;
    update();
}

bool TrafficButton::event(QEvent* event) {
    return withoutHoverRepaint(*this, event, QAbstractButton::event(event));
}

QSize TrafficButton::sizeHint() const { return {buttonSide, buttonSide}; }

void TrafficButton::paintEvent(QPaintEvent*) {
    // Every row has three of these, and all of them are painted each time the panel shows.
    QPainter painter(this);
    const int side = std::min(width(), height());
    QRect square(0, 0, side, side);
    square.moveCenter(rect().center());
    painter.drawPixmap(square.topLeft(),
                       cachedSymbolPixmap(symbol(), square.size(), color(), devicePixelRatioF()));
}

ListRowView::ListRowView(ListWindowViewModel::Window window, ListRowAppearance appearance,
                         std::weak_ptr<ListRowCoordinator> coordinator, QWidget* parent)
    : QAbstractButton(parent),
      window_(std::move(window)),
      coordinator_(std::move(coordinator)),
      appearance_(std::move(appearance)) {
    setFocusPolicy(Qt::NoFocus);
    // As narrow as the panel's room asks, its title shortening: a button would not shrink.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont rowFont = font();
    rowFont.setPointSize(rowFontSize);
    setFont(rowFont);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = new TrafficButton(appearance_.buttons[i], this);
        layout->addWidget(buttons_[i]);
    }
    connect(buttons_[0], &QAbstractButton::clicked, this, [this] {
        act([](ListRowCoordinator& c, const auto& w) { c.closeWindow(w); });
    });
    connect(buttons_[1], &QAbstractButton::clicked, this, [this] {
        act([](ListRowCoordinator& c, const auto& w) { c.toggleMinimize(w); });
    });
    connect(buttons_[2], &QAbstractButton::clicked, this, [this] {
        act([](ListRowCoordinator& c, const auto& w) { c.toggleZoom(w); });
    });

    title_ = new TitleLabel(QString::fromStdString(appearance_.title), this);
    QFont titleFont = rowFont;
    titleFont.setBold(appearance_.bold);
    titleFont.setItalic(appearance_.italic);
    title_->setFont(titleFont);
    if (appearance_.titleOpacity < 1.0) {
        auto* opacity = new QGraphicsOpacityEffect(title_);
        opacity->setOpacity(appearance_.titleOpacity);
        title_->setGraphicsEffect(opacity);
    }
    layout->addWidget(title_);
    layout->addStretch(1);

    connect(this, &QAbstractButton::clicked, this, [this] {
        act([](ListRowCoordinator& c, const auto& w) { c.raiseWindow(w); });
    });
    hover_ = vm_.observeShowButtonIcons([this] {
        for (TrafficButton* button : buttons_) button->setShowSymbol(vm_.showButtonIcons());
    });
}

bool ListRowView::event(QEvent* event) {
    return withoutHoverRepaint(*this, event, QAbstractButton::event(event));
}

QSize ListRowView::sizeHint() const { return layout()->sizeHint(); }

QSize ListRowView::minimumSizeHint() const { return layout()->minimumSize(); }

void ListRowView::paintEvent(QPaintEvent*) {
    // Borderless: the children draw everything.
}

void ListRowView::enterEvent(QEnterEvent* event) {
    vm_.setShowButtonIcons(true);
    QAbstractButton::enterEvent(event);
}

void ListRowView::leaveEvent(QEvent* event) {
    vm_.setShowButtonIcons(false);
    QAbstractButton::leaveEvent(event);
}

void ListRowView::act(
    const std::function<void(ListRowCoordinator&, const handwell::Application::Window&)>& action) {
    // The action may rebuild the list, and this row with it: keep the window alive meanwhile.
    const ListWindowViewModel::Window window = window_;
    if (auto coordinator = coordinator_.lock()) action(*coordinator, *window);
}

}  // namespace quillary::ui
