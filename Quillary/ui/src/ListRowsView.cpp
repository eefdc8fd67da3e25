#include "QuillaryUI/ListRowsView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <algorithm>
#include <unordered_map>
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
    // What the row shows once read; a row kept from the rows set before keeps what it showed
    // until it is read anew.
    std::optional<ListRowAppearance> appearance;
    // Not read since the rows were set.
    bool stale = true;
    ListRowVM vm;
    platform::Cancellable hover;
    QString title;
    QFont font;
    // Laid out for the rows: the row's top, its height with its padding, its title's.
    int top = 0;
    int height = 0;
    int titleHeight = 0;
    // Whether its title has been measured for its appearance.
    bool measured = false;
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

namespace {

// The rows kept from one setting to the next, found by their windows.
struct ElementHash {
    std::size_t operator()(const handwell::UIElement* element) const {
        return element->hashValue();
    }
};
struct SameElement {
    bool operator()(const handwell::UIElement* a, const handwell::UIElement* b) const {
        return *a == *b;
    }
};

}  // namespace

int screenRoom(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 0;
}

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
                           bool resetHover, int top, int room) {
    // What the screen shows until the rows are drawn again: the rows as last drawn.
    std::vector<DrawnRow> shown;
    if (!drawnBefore_) {
        for (const std::unique_ptr<Row>& row : rows_) {
            shown.push_back({row->window, row->top, row->height});
        }
    }
    std::unordered_map<const handwell::UIElement*, std::size_t, ElementHash, SameElement> before;
    before.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) before.emplace(rows_[i]->window.get(), i);
    std::vector<std::unique_ptr<Row>> unused = std::move(rows_);
    rows_.clear();
    rows_.reserve(windows.size());
    bool changed = unused.size() != windows.size();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto found = before.find(windows[i].get());
        if (found != before.end() && unused[found->second]) {
            changed = changed || found->second != i;
            std::unique_ptr<Row> kept = std::move(unused[found->second]);
            // Keep the listed element itself: it is the one the model holds now.
            kept->window = windows[i];
            kept->stale = true;
            if (resetHover) kept->vm.setShowButtonIcons(false);
            rows_.push_back(std::move(kept));
            continue;
        }
        changed = true;
        rows_.push_back(newRow(windows[i]));
    }
    // What shows is read now, with the heights that reading gives: a few passes at most, as
    // rows read may take another height than the one they were given.
    layOut(false);
    for (int pass = 0; pass < 3; ++pass) {
        const auto [first, last] = rowsIn(top, room);
        bool otherwise = false;
        const std::size_t read = this->read(first, last, otherwise);
        changed = changed || otherwise;
        if (read == 0) break;
        layOut(false);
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
    layOut(true);
    updateGeometry();
    update();
    return true;
}

bool ListRowsView::readRows(int top, int room) {
    bool otherwise = false;
    bool read = false;
    for (int pass = 0; pass < 3; ++pass) {
        const auto [first, last] = rowsIn(top, room);
        if (this->read(first, last, otherwise) == 0) break;
        read = true;
        layOut(false);
    }
    if (!read) return false;
    const int natural = naturalWidth_;
    layOut(true);
    updateGeometry();
    // A title wider than those read before widens the rows, as far as the panel has room.
    if (naturalWidth_ > natural) Q_EMIT widened();
    return otherwise;
}

std::unique_ptr<ListRowsView::Row> ListRowsView::newRow(ListWindowViewModel::Window window) {
    auto row = std::make_unique<Row>();
    row->window = std::move(window);
    Row* drawn = row.get();
    row->hover = row->vm.observeShowButtonIcons([this, drawn] {
        drawn->image = QPixmap();
        update(QRect(0, drawn->top, titleX(), drawn->height));
    });
    return row;
}

std::size_t ListRowsView::read(std::size_t first, std::size_t last, bool& otherwise) {
    std::vector<std::size_t> wanted;
    std::vector<ListWindowViewModel::Window> windows;
    for (std::size_t i = first; i < last && i < rows_.size(); ++i) {
        if (!rows_[i]->stale) continue;
        wanted.push_back(i);
        windows.push_back(rows_[i]->window);
    }
    if (wanted.empty()) return 0;
    std::vector<ListRowAppearance> appearances = ListRowAppearance::of(windows);
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        std::unique_ptr<Row>& kept = rows_[wanted[k]];
        kept->stale = false;
        if (kept->appearance && *kept->appearance == appearances[k]) continue;
        otherwise = true;
        // A row that reads otherwise than it did is a new one, its symbols hidden.
        if (kept->appearance) kept = newRow(kept->window);
        Row& row = *kept;
        row.stale = false;
        row.appearance = std::move(appearances[k]);
        row.title = QString::fromStdString(row.appearance->title);
        row.measured = false;
        row.titleWidth = -1;
        row.image = QPixmap();
    }
    return wanted.size();
}

std::pair<std::size_t, std::size_t> ListRowsView::rowsIn(int top, int room) const {
    const auto first = std::upper_bound(rows_.begin(), rows_.end(), top,
                                        [](int y, const std::unique_ptr<Row>& row) {
                                            return y < row->top + row->height;
                                        });
    const auto last = std::lower_bound(first, rows_.end(), top + room,
                                       [](const std::unique_ptr<Row>& row, int y) {
                                           return row->top < y;
                                       });
    return {static_cast<std::size_t>(first - rows_.begin()),
            static_cast<std::size_t>(last - rows_.begin())};
}

ListRowsView::Row& ListRowsView::readRow(int index) const {
    auto* self = const_cast<ListRowsView*>(this);
    const auto at = static_cast<std::size_t>(index);
    if (!self->rows_.at(at)->stale) return *self->rows_[at];
    bool otherwise = false;
    self->read(at, at + 1, otherwise);
    if (otherwise) {
        self->layOut(false);
        self->updateGeometry();
        self->update();
    }
    // Read otherwise than before, it is a new row.
    return *self->rows_[at];
}

void ListRowsView::readShown() {
    const QWidget* viewport = parentWidget();
    if (!viewport || rows_.empty()) return;
    // A panel not placed yet may be as tall as all its rows: what a screen shows of them.
    if (readRows(-y(), std::min(viewport->height(), screenRoom(*this)))) update();
}

void ListRowsView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Scrolled: the rows that come into view are read.
    readShown();
}

void ListRowsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) divider_ = QPixmap();
    readShown();
}

int ListRowsView::buttonSpacing() const {
    // A row's parts are as far apart as a layout of the style puts widgets.
    return std::max(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this), 0);
}

int ListRowsView::titleX() const { return buttonCount * (buttonSide + buttonSpacing()); }

void ListRowsView::layOut(bool widen) {
    const QFont base = rowFont();
    const int x = titleX();
    if (plainRowHeight_ == 0) {
        const QFontMetrics metrics(base);
        plainRowHeight_ =
            2 * rowPadding +
            std::max(buttonSide, metrics.boundingRect(0, 0, 2000, 2000, titleMeasure,
                                                      QStringLiteral("Xy"))
                                     .height());
    }
    height_ = 0;
    int natural = 0;
    int least = 0;
    for (const std::unique_ptr<Row>& row : rows_) {
        if (row->appearance && !row->measured) {
            row->font = base;
            row->font.setBold(row->appearance->bold);
            row->font.setItalic(row->appearance->italic);
            const QFontMetrics metrics(row->font);
            const QSize size =
                metrics.boundingRect(0, 0, 2000, 2000, titleMeasure, row->title).size();
            row->titleHeight = size.height();
            row->naturalWidth = size.width();
            row->leastWidth = metrics.horizontalAdvance(row->title.left(1) + QStringLiteral("…"));
            row->height = 2 * rowPadding + std::max(buttonSide, row->titleHeight);
            row->measured = true;
        } else if (!row->appearance) {
            row->height = plainRowHeight_;
        }
        if (height_ > 0) height_ += 2 * rowSpacing + dividerHeight;
        row->top = height_;
        height_ += row->height;
        if (row->appearance) {
            natural = std::max(natural, x + row->naturalWidth);
            least = std::max(least, x + row->leastWidth);
        }
    }
    if (widen) {
        naturalWidth_ = natural;
        leastWidth_ = least;
    }
}

void ListRowsView::placeTitle(Row& row) const {
    const int x = titleX();
    const int titleWidth = std::max(row.leastWidth, std::min(row.naturalWidth, width() - x));
    // A row's drawing holds while its title keeps its room: a list that changes while the
    // panel is hidden, widening or narrowing it, draws only its new rows.
    if (titleWidth == row.titleWidth) return;
    row.titleWidth = titleWidth;
    row.image = QPixmap();
    row.shown = QFontMetrics(row.font).elidedText(row.title, Qt::ElideRight, titleWidth);
}

const ListWindowViewModel::Window& ListRowsView::window(int row) const {
    return rows_.at(static_cast<std::size_t>(row))->window;
}

const ListRowAppearance& ListRowsView::appearance(int row) { return *readRow(row).appearance; }

bool ListRowsView::isRead(int row) const { return !rows_.at(static_cast<std::size_t>(row))->stale; }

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
    Row& r = readRow(row);
    placeTitle(r);
    const int content = r.height - 2 * rowPadding;
    return {titleX(), r.top + rowPadding + (content - r.titleHeight) / 2,
            r.titleWidth, r.titleHeight};
}

QFont ListRowsView::titleFont(int row) const { return readRow(row).font; }

QString ListRowsView::shownTitle(int row) const {
    Row& r = readRow(row);
    placeTitle(r);
    return r.shown;
}

QString ListRowsView::titleToolTip(int row) const {
    const Row& r = readRow(row);
    return shownTitle(row) == r.title ? QString() : r.title;
}

std::string ListRowsView::symbol(int row, Button button) const {
    const Row& r = readRow(row);
    return r.appearance->buttons[static_cast<std::size_t>(button)].symbol(r.vm.showButtonIcons());
}

QColor ListRowsView::buttonColor(int row, Button button) const {
    const TrafficButtonAppearance& appearance =
        readRow(row).appearance->buttons[static_cast<std::size_t>(button)];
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
    Row& row = readRow(index);
    placeTitle(row);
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
    painter.setOpacity(row.appearance->titleOpacity);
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
    // A hidden panel shows from the top at its next showing, at most a screen's height.
    const int top = isVisible() ? -y() : 0;
    height = std::min(height, screenRoom(*this));
    readRows(top, height);
    const auto [first, last] = rowsIn(top, height);
    for (std::size_t i = first; i < last; ++i) rowImage(static_cast<int>(i));
    if (count() > 1) dividerImage();
}

void ListRowsView::paintEvent(QPaintEvent* event) {
    // Each row is drawn once into an image of its own and only copied from then on: showing
    // the panel draws a handful of images, whatever the rows hold.
    checkDrawnImages();
    const QRect area = event->rect();
    // Rows are read as they come into view; one that has not been is read here.
    readRows(area.top(), area.height());
    // Rows set anew asked for the whole widget (update()), which this paint draws: the screen
    // shows them as they are now.
    drawnBefore_.reset();
    QPainter painter(this);
    const int first = std::max(rowAt(QPoint(0, area.top())), 0);
    for (int i = first; i < count(); ++i) {
        if (rows_[static_cast<std::size_t>(i)]->top > area.bottom()) break;
        // Drawing may read the row, which makes a row that reads otherwise a new one.
        if (rowRect(i).intersects(area)) {
            const QPixmap& image = rowImage(i);
            painter.drawPixmap(0, rows_[static_cast<std::size_t>(i)]->top, image);
        }
        const Row& row = *rows_[static_cast<std::size_t>(i)];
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
            row->measured = false;
            row->titleWidth = -1;
            row->image = QPixmap();
        }
        plainRowHeight_ = 0;
        pixmaps_.clear();
        layOut(true);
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
