#include "QuillaryUI/ListWindowView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "QuillaryUI/Spacing.h"
#include "QuillaryUI/WindowInputOrder.h"
#include "SharedStyle.h"

namespace quillary::ui {
namespace {

// Around the whole list, and around a message that stands alone.
constexpr int scenePadding = 20;
constexpr int outerSpacing = 16;
constexpr int emptyMessageMinimumWidth = 250;
constexpr int menuIconSide = 16;
// How long the pointer may take to be seen entering a panel just shown under it; beyond it, a
// moved pointer is assumed. Taking the hover back late only costs a repaint.
constexpr int pointerArrivalMilliseconds = 500;

// The rows' scroll bar as the toolkit's style draws it, but for its thumb: that style (Fusion)
// draws the thumb lighter than the track it slides in, with a faint edge, so that the track's
// ends above and below it read as the thumb (at the top after End, two of them after a turn of
// the wheel). Here the thumb is the one part in the colour of text, half transparent, over the
// style's track: darker than the track on light colours, lighter on dark ones, more so while
// the pointer is on it and while it is dragged.
class ThumbStyle final : public ApplicationStyleProxy {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QStyleOptionSlider track = *bar;
        track.subControls &= ~SubControls(SC_ScrollBarSlider);
        QProxyStyle::drawComplexControl(control, &track, painter, widget);

        const QRect slider = subControlRect(control, bar, SC_ScrollBarSlider, widget);
        if (slider.isEmpty()) return;
        const bool onThumb = bar->activeSubControls & SC_ScrollBarSlider;
        qreal alpha = 0.4;
        if (onThumb && (bar->state & State_Sunken)) {
            alpha = 0.65;
        } else if (onThumb && (bar->state & State_MouseOver)) {
            alpha = 0.55;
        }
        QColor colour = bar->palette.color(QPalette::WindowText);
        colour.setAlphaF(static_cast<float>(alpha));
        const bool vertical = bar->orientation == Qt::Vertical;
        const int inset = (vertical ? slider.width() : slider.height()) / 4;
        const QRectF shape = QRectF(slider).adjusted(vertical ? inset : 1, vertical ? 1 : inset,
                                                     vertical ? -inset : -1,
                                                     vertical ? -1 : -inset);
        const qreal radius = std::min(shape.width(), shape.height()) / 2;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawRoundedRect(shape, radius, radius);
        painter->restore();
    }
};

// The rows, scrolled where the panel has no room for all of them; as large as they are
// otherwise (a plain scroll area stops its size at a few dozen lines of text). The rows take
// its width, their titles shortening where it is less than theirs.
class RowScroller final : public QScrollArea {
public:
    explicit RowScroller(QWidget* parent) : QScrollArea(parent) {
        setObjectName("rowScroller");
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        // The panel's own background shows through.
        viewport()->setAutoFillBackground(false);
        // One for every panel, made when the first rows scroll.
        verticalScrollBar()->setStyle(sharedStyle<ThumbStyle>());
    }

    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(0, 0); }
    QSize minimumSizeHint() const override {
        return {widget() ? widget()->minimumSizeHint().width() : 0, 0};
    }
    // Lays out the viewport and the rows in the scroll area's present size, as its showing
    // would.
    void settle() {
        QResizeEvent resize(size(), size());
        QCoreApplication::sendEvent(this, &resize);
    }

protected:
    // A resize lays out the scroll bar for the range the rows had in the old size, and the
    // range for the new size puts it right only in a call queued for later. A hidden panel
    // hears of its size only as it shows (sized first at its first showing, or placed on a
    // monitor with another room): it would show, and paint, a scroll bar its rows do not need,
    // or none where they need one, the rows' width changing once shown. Laid out again at once
    // in the new range, as the rows' layout asks (only that sizes them).
    bool event(QEvent* event) override {
        const bool handled = QScrollArea::event(event);
        if (event->type() == QEvent::Resize) {
            QEvent request(QEvent::LayoutRequest);
            QScrollArea::event(&request);
        }
        return handled;
    }
};

}  // namespace

ListWindowView::ListWindowView(std::shared_ptr<ListWindowViewModel> vm,
                               std::shared_ptr<PermissionRequestViewModel> permission,
                               std::weak_ptr<ListRowCoordinator> coordinator, const Images& images,
                               std::function<void()> relaunch, QWidget* parent)
    : QWidget(parent),
      vm_(std::move(vm)),
      permission_(std::move(permission)),
      coordinator_(std::move(coordinator)),
      images_(images),
      relaunch_(std::move(relaunch)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(outerSpacing);
    layout->setAlignment(Qt::AlignHCenter);

    menuButton_ = new AppMenuButton(this);
    menuButton_->setObjectName("appMenuButton");
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuButton_->setFocusPolicy(Qt::NoFocus);
    menu_ = new AppMenu(menuButton_);
    // The divider stays even at the top, where there are no favourites.
    menu_->setSeparatorsCollapsible(false);
    menuButton_->setMenu(menu_);
    // Built as it opens: the menu shows the groups of the state at that moment, and nothing of
    // it is replaced while it is open.
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(); });
    layout->addWidget(menuButton_, 0, Qt::AlignHCenter);

    presumedCheck_ = new QTimer(this);
    presumedCheck_->setSingleShot(true);
    presumedCheck_->setInterval(pointerArrivalMilliseconds);
    connect(presumedCheck_, &QTimer::timeout, this, [this] {
        if (!window()->underMouse()) correctPresumedHover(std::nullopt);
    });

    stateObservation_ = vm_->observeState([this] { rebuild(); });
    rebuild();
}

ListWindowView::~ListWindowView() { removeKeyMonitors(); }

void ListWindowView::setKeyEventMonitors(std::shared_ptr<platform::EventMonitors> monitors) {
    removeKeyMonitors();
    keyEventMonitors_ = std::move(monitors);
}

QSize ListWindowView::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (scroller_ && hint.height() > maximumHeight()) {
        hint.rwidth() += scroller_->verticalScrollBar()->sizeHint().width();
    }
    return hint;
}

void ListWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing starts at the top of the list.
    if (scroller_) scroller_->verticalScrollBar()->setValue(0);
    // Sent before the window maps, so the hover is drawn in the first paint.
    window()->installEventFilter(this);
    presumeHover();
    if (keyEventMonitors_ && keyMonitors_.empty()) {
        // The panel never takes the keyboard: the keys that scroll it are observed wherever
        // they go, and go on there.
        const QPointer<ListWindowView> self(this);
        auto scroll = [self](const platform::Event& key) {
            if (self) self->scrollByKey(key);
        };
        // A key typed elsewhere is heard on a connection of its own: it waits for the wheel
        // turned before it, which the toolkit may not have handed over yet.
        auto scrollInTurn = [self, scroll](const platform::Event& key) {
            if (self) afterWindowInputSoFar(*self, [scroll, key] { scroll(key); });
        };
        if (auto token =
                keyEventMonitors_->addGlobalMonitor(platform::EventMasks::keyDown, scrollInTurn)) {
            keyMonitors_.push_back(*token);
        }
        if (auto token = keyEventMonitors_->addLocalMonitor(
                platform::EventMasks::keyDown, [scroll](const platform::Event& key) {
                    scroll(key);
                    return std::optional<platform::Event>(key);
                })) {
            keyMonitors_.push_back(*token);
        }
    }
}

void ListWindowView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    removeKeyMonitors();
}

void ListWindowView::removeKeyMonitors() {
    for (platform::EventMonitorToken token : keyMonitors_) keyEventMonitors_->removeMonitor(token);
    keyMonitors_.clear();
}

bool ListWindowView::scrollByKey(const platform::Event& event) {
    namespace key = platform::KeyCodes;
    namespace flag = platform::ModifierFlag;
    // A key with Control, Option or Command held is another application's shortcut.
    if (!scroller_ || (event.modifierFlags & (flag::control | flag::option | flag::command))) {
        return false;
    }
    static constexpr std::pair<platform::KeyCode, QAbstractSlider::SliderAction> scrolls[] = {
        {key::upArrow, QAbstractSlider::SliderSingleStepSub},
        {key::downArrow, QAbstractSlider::SliderSingleStepAdd},
        {key::pageUp, QAbstractSlider::SliderPageStepSub},
        {key::pageDown, QAbstractSlider::SliderPageStepAdd},
        {key::home, QAbstractSlider::SliderToMinimum},
        {key::end, QAbstractSlider::SliderToMaximum},
    };
    for (const auto& [code, action] : scrolls) {
        if (event.keyCode != code) continue;
        scroller_->verticalScrollBar()->triggerAction(action);
        return true;
    }
    return false;
}

bool ListWindowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window()) {
        switch (event->type()) {
            case QEvent::Enter:
                correctPresumedHover(static_cast<QEnterEvent*>(event)->position().toPoint());
                break;
            case QEvent::Leave:
            case QEvent::Hide:
                correctPresumedHover(std::nullopt);
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ListWindowView::presumeHover() {
    correctPresumedHover(std::nullopt);
    QWidget* top = window();
    const QRect frame = top->frameGeometry();
    std::optional<QRect> area = workArea_ ? workArea_() : std::nullopt;
    if (!area) {
        const QScreen* screen = QGuiApplication::screenAt(frame.center());
        if (!screen) return;
        area = screen->availableGeometry();
    }
    // A panel moved to stay on the screen is no longer centred on the pointer.
    if (frame.left() <= area->left() || frame.top() <= area->top() ||
        frame.right() >= area->right() || frame.bottom() >= area->bottom()) {
        return;
    }
    const int row = rowAt(QPoint(top->width() / 2, top->height() / 2));
    if (row < 0 || rows_->vm(row).showButtonIcons()) return;
    presumed_ = rows_->window(row);
    rows_->vm(row).setShowButtonIcons(true);
    presumedCheck_->start();
}

void ListWindowView::correctPresumedHover(std::optional<QPoint> position) {
    const ListWindowViewModel::Window presumed = std::exchange(presumed_, nullptr);
    presumedCheck_->stop();
    const int row = presumed && rows_ ? rows_->rowOf(*presumed) : -1;
    // Confirmed: the row hears of the pointer itself from now on.
    if (row < 0 || (position && rowAt(*position) == row)) return;
    rows_->vm(row).setShowButtonIcons(false);
}

int ListWindowView::rowAt(QPoint position) const {
    if (!rows_) return -1;
    // Only where the rows show: not where the scroller hides them.
    const QWidget* viewport = scroller_->viewport();
    if (!QRect(viewport->mapTo(window(), QPoint(0, 0)), viewport->size()).contains(position)) {
        return -1;
    }
    return rows_->rowAt(rows_->mapFrom(window(), position));
}

void ListWindowView::rebuild() {
    ListWindowContent content = ListWindowContent::of(vm_->state());
    const bool sameBody = body_ && content.kind == content_.kind &&
                          content.errorText == content_.errorText &&
                          content.menuLabel == content_.menuLabel &&
                          content.emptyText == content_.emptyText;
    content_ = std::move(content);
    if (sameBody) {
        // The same message, or rows that read as before: nothing to lay out or draw anew.
        if (rows_ && updateRows()) settleLayout();
        return;
    }
    emptyLabel_ = nullptr;
    errorLabel_ = nullptr;
    permissionView_ = nullptr;

    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    switch (content_.kind) {
        case ListWindowContent::Kind::permissionRequest:
            layout->setContentsMargins(defaultPadding, defaultPadding, defaultPadding,
                                       defaultPadding);
            menuButton_->hide();
            permissionView_ = new PermissionRequestView(permission_, relaunch_, this);
            setBody(permissionView_);
            break;
        case ListWindowContent::Kind::errorText:
            layout->setContentsMargins(0, 0, 0, 0);
            menuButton_->hide();
            errorLabel_ = new QLabel(QString::fromStdString(content_.errorText), this);
            errorLabel_->setTextFormat(Qt::PlainText);
            setBody(errorLabel_);
            break;
        case ListWindowContent::Kind::windows:
            layout->setContentsMargins(scenePadding, scenePadding, scenePadding, scenePadding);
            menuButton_->setText(QString::fromStdString(content_.menuLabel));
            menuButton_->show();
            if (content_.emptyText) {
                emptyLabel_ = new QLabel(QString::fromStdString(*content_.emptyText), this);
                emptyLabel_->setTextFormat(Qt::PlainText);
                emptyLabel_->setAlignment(Qt::AlignCenter);
                emptyLabel_->setMinimumWidth(emptyMessageMinimumWidth);
                emptyLabel_->setContentsMargins(defaultPadding, defaultPadding, defaultPadding,
                                                defaultPadding);
                QFont callout = emptyLabel_->font();
                callout.setPointSizeF(callout.pointSizeF() * 0.9);
                emptyLabel_->setFont(callout);
                setBody(emptyLabel_);
            } else {
                updateRows();
            }
            break;
    }
    settleLayout();
}

void ListWindowView::setBody(QWidget* body) {
    if (body == body_) return;
    if (body_) {
        // A row's own click may have led here: the old body goes once that has returned.
        layout()->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
        if (body_ == scroller_) {
            scroller_ = nullptr;
            rows_ = nullptr;
        }
    }
    body_ = body;
    layout()->addWidget(body_);
    // Shown outright: a new child of a hidden window would count for nothing in its layout
    // until the window shows.
    body_->ensurePolished();
    body_->show();
}

bool ListWindowView::updateRows() {
    const bool made = !scroller_;
    if (made) {
        auto* scroller = new RowScroller(this);
        rows_ = new ListRowsView(coordinator_);
        // Wider titles scrolled into view widen the panel, as far as it has room: once the
        // scrolling that read them is through, rather than in the middle of its layout.
        connect(rows_, &ListRowsView::widened, this, [this] { settleLayout(); },
                Qt::QueuedConnection);
        scroller->setWidget(rows_);
        // Set by the scroll area; the panel's own background shows through instead.
        rows_->setAutoFillBackground(false);
        setBody(scroller);
        scroller_ = scroller;
    }
    // Hidden, the panel has no pointer over it: a kept row starts without hover symbols, as a
    // new one. Shown, the pointer is where it was, and so is the hover. The rows read now are
    // those the panel can show: from where they are scrolled to (the top at the next showing)
    // down the most room it may take.
    const int top = isVisible() ? scroller_->verticalScrollBar()->value() : 0;
    const bool changed = rows_->setRows(content_.windows, !isVisible(), top, rowRoom());
    // A key scrolls by a row.
    scroller_->verticalScrollBar()->setSingleStep(rows_->rowStep());
    return made || changed;
}

int ListWindowView::rowRoom() const {
    // Where the panel has not been given its room yet, a screen's.
    return std::min(maximumHeight(), screenRoom(*this));
}

void ListWindowView::settleLayout() {
    // Upwards the sizes, so that the window takes its new size now...
    if (scroller_) {
        rows_->updateGeometry();
        // The scroll area takes its size from the rows, which it does not tell its parent.
        scroller_->updateGeometry();
    }
    layout()->invalidate();
    updateGeometry();
    if (QWidget* top = window(); top != this && top->layout()) top->layout()->activate();
    // ...then downwards the geometry: a hidden widget hears of its new size only as it shows,
    // so each level is laid out here in the size it has been given.
    layout()->setGeometry(contentsRect());
    if (scroller_) {
        static_cast<RowScroller*>(scroller_)->settle();
        // What the next showing shows first, drawn now rather than after the panel maps.
        rows_->prepare(scroller_->viewport()->height());
    }
}

void ListWindowView::fillMenu() {
    // The submenus of the last opening are closed by now.
    for (QMenu* old : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
    menu_->clear();
    const auto* listed = std::get_if<ListWindowViewModel::Windows>(&vm_->state());
    if (!listed) return;
    const AppMenuContent entries = AppMenuContent::of(listed->apps, *vm_->appsMonitor());
    // An entry keeps the icon it had at the last opening while its images are the same: the
    // toolkit caches what it draws of an icon under that icon's pixmaps for good, so an icon
    // made anew at every opening would leave its drawings behind in that cache at every one.
    std::vector<MenuIcon> icons;
    auto iconOf = [&](const std::vector<platform::Image>& candidates) {
        const auto kept = std::find_if(menuIcons_.begin(), menuIcons_.end(), [&](const MenuIcon& icon) {
            return icon.candidates == candidates;
        });
        QIcon icon = kept != menuIcons_.end()
                         ? kept->icon
                         : QIcon(images_.pixmap(candidates, QSize(menuIconSide, menuIconSide)));
        icons.push_back({candidates, icon});
        return icon;
    };
    auto add = [&](const AppMenuEntry& entry) {
        auto* submenu = new QMenu(QString::fromStdString(entry.name), menu_);
        submenu->setIcon(iconOf(entry.icon));
        const std::weak_ptr<ListWindowViewModel> weak = vm_;
        for (const AppMenuEntry::Choice& choice : entry.choices) {
            QAction* action = submenu->addAction(QString::fromStdString(choice.title));
            connect(action, &QAction::triggered, this,
                    [weak, application = entry.application, target = choice.target] {
                        if (auto vm = weak.lock()) chooseGrouping(*vm, *application, target);
                    });
        }
        QAction* select = menu_->addMenu(submenu);
        connect(select, &QAction::triggered, this, [weak, application = entry.application] {
            if (auto vm = weak.lock()) vm->selectApp(application);
        });
    };
    for (const AppMenuEntry& entry : entries.favorites) add(entry);
    menu_->addSeparator();
    for (const AppMenuEntry& entry : entries.tracked) add(entry);
    // Those of applications no longer listed go.
    menuIcons_ = std::move(icons);
}

}  // namespace quillary::ui
