/*
 * Positions a top-level window when it shows and keeps it placed while its content resizes it. On
 * each non-spontaneous Show, open paints the native window's background with the palette's window
 * colour, picks an area from the given callback or from the screen under the pointer, and centres
 * the frame in it. That area is remembered until the next Hide. While it is held, a resize that
 * does not come from the server moves the window so that it grows or shrinks about its centre,
 * never leaving the area. placing_ is set around each move the class makes, and the Resize filter
 * skips events while it is set.
 */
#include "CorvaloUI/WindowPlacement.h"

#include <xcb/xcb.h>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

namespace corvalo {
namespace {

// The pixel of a colour in a true-colour visual: each component scaled into its mask.
std::uint32_t pixelOf(const QColor& colour, const xcb_visualtype_t& visual) {
    // Rounds to the nearest step of the mask: for a mask of 0xF800, shift is 11 and largest is 31,
    // so a value of 128 gives (3968 + 127) / 255 = 16, placed at bit 11. An empty mask contributes
    // nothing.
    const auto component = [](int value, std::uint32_t mask) -> std::uint32_t {
        if (mask == 0) return 0;
        const int shift = std::countr_zero(mask);
        const std::uint32_t largest = mask >> shift;
        return ((static_cast<std::uint32_t>(value) * largest + 127) / 255) << shift;
    };
    return component(colour.red(), visual.red_mask) | component(colour.green(), visual.green_mask) |
           component(colour.blue(), visual.blue_mask);
}

// The description of a visual of the screen, or null.
const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id) {
    // A linear walk over every depth of the screen and every visual of each depth, stopping at the
    // first match.
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id) return visuals.data;
        }
    }
    return nullptr;
}

}  // namespace

// For an area from 0 to 99 and a frame 40 wide at 80, x becomes min(80, 60) = 60. A frame wider
// than the area gets the area's left edge.
QRect keptInside(QRect frame, const QRect& area) {
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    frame.moveTopLeft({x, y});
    return frame;
}

QRect centredIn(QSize size, const QRect& area) {
    QRect frame(QPoint(0, 0), size);
    // Integer division: a width of 50 in 101 gives an offset of 25. A size larger than the area
    // gives a negative offset, which keptInside then pins to the area's corner.
    frame.moveTopLeft({area.left() + (area.width() - size.width()) / 2,
                       area.top() + (area.height() - size.height()) / 2});
    return keptInside(frame, area);
}

WindowPlacement::WindowPlacement(QWidget* window, OpeningArea area)
    : QObject(window), window_(window), area_(std::move(area)) {
    window_->installEventFilter(this);
}

WindowPlacement::~WindowPlacement() { window_->removeEventFilter(this); }

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
        case QEvent::Show:
            // Sent before the native window maps: the place goes with the map request.
            if (!event->spontaneous()) open();
            break;
        case QEvent::Hide:
            if (!event->spontaneous()) openedIn_.reset();
            break;
        case QEvent::Resize: {
            // The window manager's sizes come from the server; the content's own do not.
            if (event->spontaneous() || placing_ || !openedIn_ || !window_->isVisible()) break;
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (!resize->oldSize().isValid() || resize->oldSize() == resize->size()) break;
            // Growing from 100 to 140 pixels wide shifts the frame 20 pixels left, so the centre
            // stays put. An odd change truncates toward zero.
            const QSize change = resize->size() - resize->oldSize();
            QRect frame = window_->frameGeometry();
            frame.translate(-change.width() / 2, -change.height() / 2);
            frame = keptInside(frame, *openedIn_);
            if (frame.topLeft() == window_->pos()) break;
            placing_ = true;
            window_->move(frame.topLeft());
            placing_ = false;
            break;
        }
        default:
            break;
    }
    return false;
}

void WindowPlacement::open() {
    fillBackground();
    std::optional<QRect> area = area_ ? area_() : std::nullopt;
    if (!area || !area->isValid()) {
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) area = screen->availableGeometry();
    }
    if (!area || !area->isValid()) return;
    openedIn_ = area;
    const QRect frame = centredIn(window_->frameGeometry().size(), *area);
    // A window that has not been moved yet is moved even to the point it already has, since move
    // is what sets Qt::WA_Moved.
    if (frame.topLeft() == window_->pos() && window_->testAttribute(Qt::WA_Moved)) return;
    placing_ = true;
    window_->move(frame.topLeft());
    placing_ = false;
}

void WindowPlacement::fillBackground() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // The check stops winId from creating the native window here.
    if (!connection || !window_->testAttribute(Qt::WA_WState_Created)) return;
    const auto window = static_cast<xcb_window_t>(window_->winId());
    // The xcb reply is allocated with malloc, so it is released with std::free.
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes{
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free};
    if (!attributes) return;
    const xcb_visualtype_t* visual = nullptr;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
         screens.rem && !visual; xcb_screen_next(&screens)) {
        visual = findVisual(screens.data, attributes->visual);
    }
    // Only a true-colour visual maps colours through its masks. Any other leaves the background as
    // it was.
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return;
    const std::uint32_t pixel = pixelOf(window_->palette().color(QPalette::Window), *visual);
    xcb_change_window_attributes(connection, window, XCB_CW_BACK_PIXEL, &pixel);
}

}  // namespace corvalo
