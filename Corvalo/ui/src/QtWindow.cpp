#include "CorvaloUI/QtWindow.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

namespace corvalo {
namespace {

// The toolkit writes its X requests into its connection's buffer and sends them when its own
// connection next has something to read. A change made in answer to another source's event
// (the pointer monitor's) would wait there for an unrelated event: send it now.
void sendPendingRequests() {
    if (auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) xcb_flush(connection);
    }
}

// `frame` shifted the least to lie inside `area`; a frame larger than the area keeps its
// top-left corner in it.
QRect shiftedInside(QRect frame, const QRect& area) {
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    frame.moveTopLeft({x, y});
    return frame;
}

// The work area of the screen holding the frame's centre (the primary screen when none does).
QRect workAreaFor(const QRect& frame) {
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

// Maps the window again when another client unmapped it while it shows and no window manager
// manages it. Such a window is the program's alone to map, but the toolkit, hiding it, also sends
// the root window the synthetic UnmapNotify that asks a window manager to withdraw a managed
// window; a window manager that answers it by unmapping the window itself, late enough, unmaps
// the window shown again meanwhile (herbstluftwm, on a busy machine), and the toolkit, which
// takes it for shown, would not map it at the next show either.
class QtWindow::MapKeeper final : public QAbstractNativeEventFilter {
public:
    explicit MapKeeper(QtWindow& window) : window_(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_UNMAP_NOTIFY) return false;
        const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        QWidget* widget = window_.widget_.get();
        // The unmapping the program asked for comes after the widget was hidden; one that
        // comes after it was shown again finds it mapped, which the request leaves as it is.
        if (!widget || !widget->isVisible() || window_.closing_ ||
            !(widget->windowFlags() & Qt::X11BypassWindowManagerHint) ||
            unmap->window != static_cast<xcb_window_t>(widget->internalWinId())) {
            return false;
        }
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_map_window(x11->connection(), unmap->window);
            xcb_flush(x11->connection());
        }
        return false;
    }

private:
    QtWindow& window_;
};

// Hears the close of the widget, whoever asked for it, and the changes of its size.
class QtWindow::CloseWatcher final : public QObject {
public:
    explicit CloseWatcher(QtWindow& window) : window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_.widget()) {
            // One of the window's menus: it closes on Escape's press, before the release.
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                window_.menuTookEscape_ = true;
            }
            return false;
        }
        if (event->type() == QEvent::Close && event->spontaneous() &&
            !window_.widget()->windowFlags().testFlag(Qt::WindowCloseButtonHint)) {
            // A window without a close button is not closed by the window manager either,
            // whose frame may draw one anyway.
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::Close && window_.widget()->isVisible()) {
            if (auto delegate = window_.delegate_.lock()) delegate->windowWillClose(&window_);
        } else if (event->type() == QEvent::Resize && window_.widget()->isVisible()) {
            // The delegate places the window first, where it places it anew for its size: kept
            // inside the screen before, it would show there for a moment and then move again,
            // and a click meant for what it showed there would land elsewhere.
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->oldSize() != resize->size()) {
                if (auto delegate = window_.delegate_.lock()) delegate->windowDidResize(&window_);
            }
            // Content that grows while shown must not push the window off the screen.
            window_.placeFrame(window_.widget()->frameGeometry());
        }
        return false;
    }

private:
    QtWindow& window_;
};

QtWindow::QtWindow(std::unique_ptr<QWidget> widget, Activation activation)
    : widget_(std::move(widget)),
      activation_(activation),
      watcher_(std::make_unique<CloseWatcher>(*this)),
      mapKeeper_(std::make_unique<MapKeeper>(*this)) {
    widget_->installEventFilter(watcher_.get());
    if (qApp) qApp->installNativeEventFilter(mapKeeper_.get());
}

QtWindow::~QtWindow() {
    mapKeeper_.reset();
    widget_->removeEventFilter(watcher_.get());
    widget_.reset();
}

std::string QtWindow::title() const { return widget_->windowTitle().toStdString(); }

platform::CGRect QtWindow::frame() const {
    if (QLayout* layout = widget_->layout()) layout->activate();
    const QRect frame = widget_->frameGeometry();
    return {{static_cast<double>(frame.x()), static_cast<double>(frame.y())},
            {static_cast<double>(frame.width()), static_cast<double>(frame.height())}};
}

void QtWindow::setFrameOrigin(platform::CGPoint origin) {
    if (QLayout* layout = widget_->layout()) layout->activate();
    placeFrame(QRect(
        QPoint(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(origin.y))),
        widget_->frameGeometry().size()));
}

void QtWindow::keepWithin(std::optional<platform::CGRect> area) {
    if (activation_ != Activation::withoutFocus) return;
    keptWithin_.reset();
    if (area) {
        // The whole pixels inside the area.
        const QPoint topLeft(static_cast<int>(std::ceil(area->minX())),
                             static_cast<int>(std::ceil(area->minY())));
        const QPoint end(static_cast<int>(std::floor(area->maxX())),
                         static_cast<int>(std::floor(area->maxY())));
        if (end.x() > topLeft.x() && end.y() > topLeft.y()) {
            keptWithin_ = QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
        }
    }
    QLayout* layout = widget_->layout();
    if (!layout || layout->sizeConstraint() != QLayout::SetFixedSize) return;
    QSize largest(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (keptWithin_) {
        const QMargins margins = layout->contentsMargins();
        largest = keptWithin_->size().shrunkBy(margins).expandedTo(QSize(0, 0));
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* content = layout->itemAt(i)->widget()) content->setMaximumSize(largest);
    }
}

void QtWindow::placeFrame(QRect frame) {
    if (activation_ == Activation::withoutFocus) {
        if (const QRect area = keptWithin_ ? *keptWithin_ : workAreaFor(frame); area.isValid()) {
            frame = shiftedInside(frame, area);
        }
    }
    if (frame.topLeft() == widget_->frameGeometry().topLeft()) return;
    widget_->move(frame.topLeft());
    sendPendingRequests();
}

double QtWindow::alphaValue() const { return alpha_; }

void QtWindow::setAlphaValue(double alpha) {
    alpha_ = alpha;
    widget_->setWindowOpacity(alpha);
    sendPendingRequests();
}

bool QtWindow::isVisible() const { return widget_->isVisible(); }

void QtWindow::makeKeyAndOrderFront() {
    for (QMenu* menu : widget_->findChildren<QMenu*>()) {
        menu->removeEventFilter(watcher_.get());
        menu->installEventFilter(watcher_.get());
    }
    const bool opening = !widget_->isVisible();
    widget_->show();
    // A floating window that stays on top is raised once, as it opens: one shown already that
    // another program's window covers since (a screen locker's, a notification) stays under
    // it, rather than fight it for the top.
    if (opening || activation_ == Activation::takesFocus) widget_->raise();
    if (activation_ == Activation::takesFocus) widget_->activateWindow();
}

void QtWindow::close() {
    if (!widget_->isVisible() || closing_) return;
    // Hidden rather than closed: Qt destroys a closed window's native window, and the panel,
    // shown at every chord, would have to make it anew each time.
    closing_ = true;
    if (auto delegate = delegate_.lock()) delegate->windowWillClose(this);
    closing_ = false;
    widget_->hide();
}

bool QtWindow::consumesEscape() {
    const bool tookEscape = std::exchange(menuTookEscape_, false);
    // A menu is a window of its own: its owner is found through the parents, not the window.
    for (QWidget* owner = QApplication::activePopupWidget(); owner; owner = owner->parentWidget()) {
        if (owner == widget_.get()) return true;
    }
    return tookEscape;
}

void QtWindow::setDelegate(std::weak_ptr<WindowDelegate> delegate) {
    delegate_ = std::move(delegate);
}

}  // namespace corvalo
