#include "QuillaryUI/ListRowsView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "QuillaryUI/Symbols.h"

namespace quillary::ui {
namespace {

// The rows' font size for all of their content, in points.
constexpr int rowFontSize = 12;
// The buttons' side, in pixels.
constexpr int buttonSide = 14;
// Above and below a row's content.
constexpr int rowPadding = 4;
// Between a row and the divider on either side of it.
constexpr int rowSpacing = 4;
// A sunken horizontal line, as a frame draws it.
constexpr int dividerHeight = 3;
// The titles' alignment, and how they are measured: as a label's.
constexpr int titleAlignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs;
constexpr int titleMeasure = Qt::AlignLeft | Qt::TextExpandTabs;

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

// One row as accessibility tools see it: it follows its window to wherever the rows put it,
// and is no longer valid once the rows no longer list the window.
class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(ListRowsView* rows, ListWindowViewModel::Window window)
        : rows_(rows), window_(std::move(window)) {}

    int row() const { return rows_ ? rows_->rowOf(*window_) : -1; }

    bool isValid() const override { return row() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return rows_ ? rows_->QWidget::window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return rows_ ? QAccessible::queryAccessibleInterface(rows_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid()
                   ? QString::fromStdString(rows_->appearance(row()).title)
                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect area = rows_->rowRect(row());
        return {rows_->mapToGlobal(area.topLeft()), area.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !rows_ || !rows_->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        return {pressAction(), closeAction(), minimizeAction(), zoomAction()};
    }
    void doAction(const QString& name) override {
        const int index = row();
        if (index < 0) return;
        if (name == pressAction()) rows_->press(index, std::nullopt);
        if (name == closeAction()) rows_->press(index, ListRowsView::close);
        if (name == minimizeAction()) rows_->press(index, ListRowsView::minimize);
        if (name == zoomAction()) rows_->press(index, ListRowsView::zoom);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    static QString closeAction() { return QStringLiteral("close"); }
    static QString minimizeAction() { return QStringLiteral("minimize"); }
    static QString zoomAction() { return QStringLiteral("zoom"); }

private:
    QPointer<ListRowsView> rows_;
    ListWindowViewModel::Window window_;
};

// The rows as a list of their rows' interfaces, made as they are asked for and kept while
// their windows are listed.
class RowsAccessible final : public QAccessibleWidget {
public:
    explicit RowsAccessible(ListRowsView* rows) : QAccessibleWidget(rows, QAccessible::List) {}
    ~RowsAccessible() override {
        for (QAccessible::Id id : children_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return rows()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= rows()->count()) return nullptr;
        // The windows no longer listed go with their interfaces.
        std::erase_if(children_, [](QAccessible::Id id) {
            QAccessibleInterface* child = QAccessible::accessibleInterface(id);
            if (child && child->isValid()) return false;
            QAccessible::deleteAccessibleInterface(id);
            return true;
        });
        for (QAccessible::Id id : children_) {
            auto* child = static_cast<RowAccessible*>(QAccessible::accessibleInterface(id));
            if (child->row() == index) return child;
        }
        auto* made = new RowAccessible(rows(), rows()->window(index));
        children_.push_back(QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row ? row->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return child(rows()->rowAt(rows()->mapFromGlobal(QPoint(x, y))));
    }

private:
    ListRowsView* rows() const { return static_cast<ListRowsView*>(widget()); }

    mutable std::vector<QAccessible::Id> children_;
};

QAccessibleInterface* makeRowsAccessible(const QString&, QObject* object) {
    auto* rows = qobject_cast<ListRowsView*>(object);
    return rows ? new RowsAccessible(rows) : nullptr;
}

}  // namespace

struct ListRowsView::Row {
    ListWindowViewModel::Window window;
    ListRowAppearance appearance;
    ListRowVM vm;
    platform::Cancellable hover;
    QString title;
    QFont font;
    // Laid out for the rows: the row's top, its height with its padding, its title's.
    int top = 0;
    int height = 0;
    int titleHeight = 0;
    // The title's width as it would like it, and the least it takes ("W…").
    int naturalWidth = 0;
    int leastWidth = 0;
    // Placed for the widget's width: the title's room (-1 until placed), and the text drawn
    // there.
    int titleWidth = -1;
    QString shown;
    // The row as drawn, kept until something it shows changes; null until drawn.
    QPixmap image;
};

ListRowsView::ListRowsView(std::weak_ptr<ListRowCoordinator> coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(std::move(coordinator)) {
    static const bool accessible = (QAccessible::installFactory(makeRowsAccessible), true);
    (void)accessible;
    setObjectName("rows");
    setFocusPolicy(Qt::NoFocus);
    // Hovering changes the symbols of one row: heard as the pointer moves, drawn where they are.
    setMouseTracking(true);
    // As narrow as the panel's room asks, the titles shortening.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ListRowsView::~ListRowsView() = default;

QFont ListRowsView::rowFont() const {
    QFont row = font();
    row.setPointSize(rowFontSize);
    return row;
}

bool ListRowsView::setRows(const std::vector<ListWindowViewModel::Window>& windows,
                           std::vector<ListRowAppearance> appearances, bool resetHover) {
    // What the screen shows until the rows are drawn again: the rows as last drawn.
    std::vector<DrawnRow> shown;
    if (!drawnBefore_) {
        for (const std::unique_ptr<Row>& row : rows_) {
            shown.push_back({row->window, row->top, row->height});
        }
    }
    std::vector<std::unique_ptr<Row>> unused = std::move(rows_);
    rows_.clear();
    rows_.reserve(windows.size());
    bool changed = unused.size() != windows.size();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto same = std::find_if(unused.begin(), unused.end(), [&](const std::unique_ptr<Row>& row) {
            return row && *row->window == *windows[i] && row->appearance == appearances[i];
        });
        if (same != unused.end()) {
            changed = changed || same != unused.begin() + static_cast<std::ptrdiff_t>(i);
            std::unique_ptr<Row> kept = std::move(*same);
            // Keep the listed element itself: it is the one the model holds now.
            kept->window = windows[i];
            if (resetHover) kept->vm.setShowButtonIcons(false);
            rows_.push_back(std::move(kept));
            continue;
        }
        changed = true;
        auto row = std::make_unique<Row>();
        row->window = windows[i];
        row->appearance = std::move(appearances[i]);
        row->title = QString::fromStdString(row->appearance.title);
        Row* drawn = row.get();
        row->hover = row->vm.observeShowButtonIcons([this, drawn] {
            drawn->image = QPixmap();
            update(QRect(0, drawn->top, titleX(), drawn->height));
        });
        rows_.push_back(std::move(row));
    }
    if (!changed) return false;
    if (!drawnBefore_) drawnBefore_ = std::move(shown);
    if (QAccessible::isActive()) {
        QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
    // A press stays pending: the release looks for the pressed window's row again and acts
    // only where it is still under the pointer, so a row redrawn meanwhile (its window
    // retitled, or marked iconic as the window manager hides another desktop) still takes
    // the click.
    layOut();
    updateGeometry();
    update();
    return true;
}

int ListRowsView::buttonSpacing() const {
    // A row's parts are as far apart as a layout of the style puts widgets.
    return std::max(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this), 0);
}

int ListRowsView::titleX() const { return buttonCount * (buttonSide + buttonSpacing()); }

void ListRowsView::layOut() {
    const QFont base = rowFont();
    const int x = titleX();
    height_ = 0;
    naturalWidth_ = 0;
    leastWidth_ = 0;
    for (const std::unique_ptr<Row>& row : rows_) {
        if (row->height == 0) {
            row->font = base;
            row->font.setBold(row->appearance.bold);
            row->font.setItalic(row->appearance.italic);
            const QFontMetrics metrics(row->font);
            const QSize natural =
                metrics.boundingRect(0, 0, 2000, 2000, titleMeasure, row->title).size();
            row->titleHeight = natural.height();
            row->naturalWidth = natural.width();
            row->leastWidth = metrics.horizontalAdvance(row->title.left(1) + QStringLiteral("…"));
            row->height = 2 * rowPadding + std::max(buttonSide, row->titleHeight);
        }
        if (height_ > 0) height_ += 2 * rowSpacing + dividerHeight;
        row->top = height_;
        height_ += row->height;
        naturalWidth_ = std::max(naturalWidth_, x + row->naturalWidth);
        leastWidth_ = std::max(leastWidth_, x + row->leastWidth);
    }
    titlesWidth_ = -1;
}

void ListRowsView::placeTitles() {
    if (titlesWidth_ == width()) return;
    titlesWidth_ = width();
    divider_ = QPixmap();
    const int x = titleX();
    for (const std::unique_ptr<Row>& row : rows_) {
        const int titleWidth =
            std::max(row->leastWidth, std::min(row->naturalWidth, width() - x));
        // A row's drawing holds while its title keeps its room: a list that changes while the
        // panel is hidden, widening or narrowing it, draws only its new rows.
        if (titleWidth == row->titleWidth) continue;
        row->titleWidth = titleWidth;
        row->image = QPixmap();
        row->shown = QFontMetrics(row->font).elidedText(row->title, Qt::ElideRight, titleWidth);
    }
}

const ListWindowViewModel::Window& ListRowsView::window(int row) const {
    return rows_.at(static_cast<std::size_t>(row))->window;
}

const ListRowAppearance& ListRowsView::appearance(int row) const {
    return rows_.at(static_cast<std::size_t>(row))->appearance;
}

ListRowVM& ListRowsView::vm(int row) const { return rows_.at(static_cast<std::size_t>(row))->vm; }

int ListRowsView::rowOf(const handwell::Application::Window& window) const {
    for (int i = 0; i < count(); ++i) {
        if (*rows_[static_cast<std::size_t>(i)]->window == window) return i;
    }
    return -1;
}

int ListRowsView::rowAt(QPoint position) const {
    if (position.x() < 0 || position.x() >= width()) return -1;
    // The rows are in order from the top: the last one starting above the position.
    auto after = std::upper_bound(rows_.begin(), rows_.end(), position.y(),
                                  [](int y, const std::unique_ptr<Row>& row) { return y < row->top; });
    if (after == rows_.begin()) return -1;
    const Row& row = **(after - 1);
    if (position.y() >= row.top + row.height) return -1;
    return static_cast<int>(after - 1 - rows_.begin());
}

QRect ListRowsView::rowRect(int row) const {
    const Row& r = *rows_.at(static_cast<std::size_t>(row));
    return {0, r.top, width(), r.height};
}

QRect ListRowsView::buttonRect(int row, Button button) const {
    const int x = static_cast<int>(button) * (buttonSide + buttonSpacing());
    if (rows_.empty()) return {x, 0, buttonSide, buttonSide};
    const Row& r = *rows_.at(static_cast<std::size_t>(row));
    const int content = r.height - 2 * rowPadding;
    return {x, r.top + rowPadding + (content - buttonSide) / 2, buttonSide, buttonSide};
}

QRect ListRowsView::titleRect(int row) const {
    const_cast<ListRowsView*>(this)->placeTitles();
    const Row& r = *rows_.at(static_cast<std::size_t>(row));
    const int content = r.height - 2 * rowPadding;
    return {titleX(), r.top + rowPadding + (content - r.titleHeight) / 2,
            r.titleWidth, r.titleHeight};
}

QFont ListRowsView::titleFont(int row) const { return rows_.at(static_cast<std::size_t>(row))->font; }

QString ListRowsView::shownTitle(int row) const {
    const_cast<ListRowsView*>(this)->placeTitles();
    return rows_.at(static_cast<std::size_t>(row))->shown;
}

QString ListRowsView::titleToolTip(int row) const {
    const Row& r = *rows_.at(static_cast<std::size_t>(row));
    return shownTitle(row) == r.title ? QString() : r.title;
}

std::string ListRowsView::symbol(int row, Button button) const {
    const Row& r = *rows_.at(static_cast<std::size_t>(row));
    return r.appearance.buttons[static_cast<std::size_t>(button)].symbol(r.vm.showButtonIcons());
}

QColor ListRowsView::buttonColor(int row, Button button) const {
    const TrafficButtonAppearance& appearance =
        rows_.at(static_cast<std::size_t>(row))->appearance.buttons[static_cast<std::size_t>(button)];
    QColor color = trafficColor(appearance.color);
    color.setAlphaF(static_cast<float>(appearance.opacity));
    return color;
}

int ListRowsView::rowStep() const {
    if (rows_.size() < 2) return rows_.empty() ? 0 : rows_.front()->height + rowSpacing;
    return rows_[1]->top - rows_[0]->top;
}

QSize ListRowsView::sizeHint() const { return {naturalWidth_, height_}; }

QSize ListRowsView::minimumSizeHint() const { return {leastWidth_, height_}; }

QPixmap ListRowsView::buttonPixmap(int row, Button button) {
    const bool symbolShown = rows_[static_cast<std::size_t>(row)]->vm.showButtonIcons();
    const QColor color = buttonColor(row, button);
    const quint64 key = (quint64{color.rgba()} << 8) | (static_cast<quint64>(button) << 1) |
                        (symbolShown ? 1 : 0);
    auto found = pixmaps_.find(key);
    if (found == pixmaps_.end()) {
        found = pixmaps_.insert(key, cachedSymbolPixmap(symbol(row, button),
                                                        QSize(buttonSide, buttonSide), color,
                                                        devicePixelRatioF()));
    }
    return *found;
}

void ListRowsView::checkDrawnImages() {
    // Drawn for another pixel ratio, palette or state of the window: all drawn anew.
    const qreal ratio = devicePixelRatioF();
    // The colours in use: those of the palette's group for the window's state.
    const QPalette& colours = palette();
    std::size_t palette = 0;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        palette = palette * 31 + colours.color(static_cast<QPalette::ColorRole>(role)).rgba();
    }
    if (ratio == drawnRatio_ && palette == drawnPalette_) return;
    drawnRatio_ = ratio;
    drawnPalette_ = palette;
    pixmaps_.clear();
    divider_ = QPixmap();
    for (const std::unique_ptr<Row>& row : rows_) row->image = QPixmap();
}

const QPixmap& ListRowsView::rowImage(int index) {
    Row& row = *rows_[static_cast<std::size_t>(index)];
    if (!row.image.isNull()) return row.image;
    const qreal ratio = devicePixelRatioF();
    // As wide as what it shows, so that it holds whatever the rows' width.
    row.image = QPixmap((QSizeF(titleX() + row.titleWidth, row.height) * ratio).toSize());
    row.image.setDevicePixelRatio(ratio);
    row.image.fill(Qt::transparent);
    QPainter painter(&row.image);
    painter.translate(0, -row.top);
    for (int button = 0; button < buttonCount; ++button) {
        const auto which = static_cast<Button>(button);
        painter.drawPixmap(buttonRect(index, which).topLeft(), buttonPixmap(index, which));
    }
    painter.setFont(row.font);
    painter.setOpacity(row.appearance.titleOpacity);
    style()->drawItemText(&painter, titleRect(index), titleAlignment, palette(), isEnabled(),
                          row.shown, QPalette::WindowText);
    return row.image;
}

const QPixmap& ListRowsView::dividerImage() {
    if (!divider_.isNull()) return divider_;
    const qreal ratio = devicePixelRatioF();
    divider_ = QPixmap((QSizeF(width(), dividerHeight) * ratio).toSize());
    divider_.setDevicePixelRatio(ratio);
    divider_.fill(Qt::transparent);
    QPainter painter(&divider_);
    QStyleOptionFrame divider;
    divider.initFrom(this);
    divider.rect = QRect(0, 0, width(), dividerHeight);
    divider.frameShape = QFrame::HLine;
    divider.state |= QStyle::State_Sunken;
    divider.lineWidth = 1;
    divider.midLineWidth = 0;
    style()->drawControl(QStyle::CE_ShapedFrame, &divider, &painter, this);
    return divider_;
}

void ListRowsView::prepare(int height) {
    if (!isVisibleTo(QWidget::window()) || width() <= 0) return;
    checkDrawnImages();
    placeTitles();
    for (int i = 0; i < count() && rows_[static_cast<std::size_t>(i)]->top < height; ++i) {
        rowImage(i);
    }
    if (count() > 1) dividerImage();
}

void ListRowsView::paintEvent(QPaintEvent* event) {
    // Each row is drawn once into an image of its own and only copied from then on: showing
    // the panel draws a handful of images, whatever the rows hold.
    checkDrawnImages();
    placeTitles();
    // Rows set anew asked for the whole widget (update()), which this paint draws: the screen
    // shows them as they are now.
    drawnBefore_.reset();
    QPainter painter(this);
    const QRect area = event->rect();
    const int first = std::max(rowAt(QPoint(0, area.top())), 0);
    for (int i = first; i < count(); ++i) {
        const Row& row = *rows_[static_cast<std::size_t>(i)];
        if (row.top > area.bottom()) break;
        if (rowRect(i).intersects(area)) painter.drawPixmap(0, row.top, rowImage(i));
        if (i + 1 == count()) break;
        const int dividerTop = row.top + row.height + rowSpacing;
        if (QRect(0, dividerTop, width(), dividerHeight).intersects(area)) {
            painter.drawPixmap(0, dividerTop, dividerImage());
        }
    }
}

std::optional<ListRowsView::Button> ListRowsView::buttonAt(int row, QPoint position) const {
    for (int button = 0; button < buttonCount; ++button) {
        if (buttonRect(row, static_cast<Button>(button)).contains(position)) {
            return static_cast<Button>(button);
        }
    }
    return std::nullopt;
}

bool ListRowsView::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Measured anew in the new font or style.
        for (const std::unique_ptr<Row>& row : rows_) {
            row->height = 0;
            row->titleWidth = -1;
            row->image = QPixmap();
        }
        pixmaps_.clear();
        layOut();
        updateGeometry();
    }
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        const QString tip = row < 0 ? QString() : titleToolTip(row);
        if (!tip.isEmpty() && titleRect(row).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), tip, this, titleRect(row));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ListRowsView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const int row = rowAt(position);
    // The user pressed on what the screen showed there: a row that has taken the place of
    // another since (a window above it closed) is not what was pressed.
    if (event->button() != Qt::LeftButton || row < 0 || !isDrawnAt(row, position)) {
        event->ignore();
        return;
    }
    press_ = Press{rows_[static_cast<std::size_t>(row)]->window, buttonAt(row, position)};
}

bool ListRowsView::isDrawnAt(int row, QPoint position) const {
    if (!drawnBefore_) return true;
    const ListWindowViewModel::Window& window = rows_.at(static_cast<std::size_t>(row))->window;
    return std::any_of(drawnBefore_->begin(), drawnBefore_->end(), [&](const DrawnRow& drawn) {
        return *drawn.window == *window && position.y() >= drawn.top &&
               position.y() < drawn.top + drawn.height;
    });
}

void ListRowsView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_) {
        event->ignore();
        return;
    }
    const Press press = *std::exchange(press_, std::nullopt);
    const int row = rowOf(*press.window);
    if (row < 0) return;
    // As buttons do: a button acts when released over it, the row when released over the row.
    const QPoint position = event->position().toPoint();
    const QRect target = press.button ? buttonRect(row, *press.button) : rowRect(row);
    // The row's own element: the rows may have been set anew since the press.
    if (target.contains(position)) act(rows_[static_cast<std::size_t>(row)]->window, press.button);
}

void ListRowsView::mouseMoveEvent(QMouseEvent* event) {
    hoverAt(rowAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ListRowsView::enterEvent(QEnterEvent* event) {
    hoverAt(rowAt(event->position().toPoint()));
    QWidget::enterEvent(event);
}

void ListRowsView::leaveEvent(QEvent* event) {
    hoverAt(-1);
    QWidget::leaveEvent(event);
}

void ListRowsView::hoverAt(int row) {
    for (int i = 0; i < count(); ++i) rows_[static_cast<std::size_t>(i)]->vm.setShowButtonIcons(i == row);
}

void ListRowsView::press(int row, std::optional<Button> button) {
    act(rows_.at(static_cast<std::size_t>(row))->window, button);
}

void ListRowsView::act(const ListWindowViewModel::Window& window, std::optional<Button> button) {
    // The action may set the rows anew: the window is kept alive meanwhile.
    const ListWindowViewModel::Window kept = window;
    const std::shared_ptr<ListRowCoordinator> coordinator = coordinator_.lock();
    if (!coordinator) return;
    if (!button) {
        coordinator->raiseWindow(*kept);
        return;
    }
    switch (*button) {
        case close:
            coordinator->closeWindow(*kept);
            break;
        case minimize:
            coordinator->toggleMinimize(*kept);
            break;
        case zoom:
            coordinator->toggleZoom(*kept);
            break;
    }
}

}  // namespace quillary::ui
