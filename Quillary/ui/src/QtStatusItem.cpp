#include "QuillaryUI/QtStatusItem.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace quillary::ui {
namespace {

constexpr int iconSide = 22;

// A popup menu of a status item is in no window of the application, so the shortcut system
// never offers it its entries' key equivalents: the menu answers them itself while it is open.
class KeyEquivalentMenu final : public QMenu {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QKeySequence pressed(event->keyCombination());
        for (QAction* action : actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty() &&
                action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                QPointer<QAction> chosen = action;
                close();
                if (chosen) chosen->trigger();
                return;
            }
        }
        QMenu::keyPressEvent(event);
    }
};

template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    XcbReply<xcb_intern_atom_reply_t> reply{
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr),
        &std::free};
    return reply ? reply->atom : XCB_NONE;
}

// The luminance of the colour as the eye weighs it, from 0 (black) to 1 (white).
double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

}  // namespace

// The system tray of the toolkit's display as it comes and goes, and the foreground colour it
// asks its icons to be drawn in: _NET_SYSTEM_TRAY_COLORS on the window that owns the tray's
// selection, twelve 16-bit channels of which the first three are the foreground's. Calls back
// when that colour changed. It listens on a connection of its own: the events a client selects
// on a window are one set per connection, and the toolkit selects its own on the tray's window
// whenever it looks for the tray. Nothing on a display the toolkit does not reach over X11.
class TrayColours final {
public:
    explicit TrayColours(std::function<void()> changed) : changed_(std::move(changed)) {
        if (!qGuiApp || !qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return;
        int screen = 0;
        connection_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection_)) return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem == 0) return;
        root_ = screens.data->root;
        selection_ = internAtom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
        manager_ = internAtom(connection_, "MANAGER");
        colours_ = internAtom(connection_, "_NET_SYSTEM_TRAY_COLORS");
        // A tray announces itself to the root's structure listeners as it takes the selection.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        read();
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { handleEvents(); });
        // What the reads brought in with their replies.
        handleEvents();
    }
    ~TrayColours() {
        notifier_.reset();
        if (connection_) xcb_disconnect(connection_);
    }
    TrayColours(const TrayColours&) = delete;
    TrayColours& operator=(const TrayColours&) = delete;

    std::optional<QColor> foreground() const { return foreground_; }

private:
    void handleEvents() {
        bool again = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            switch (event->response_type & 0x7f) {
                case XCB_CLIENT_MESSAGE: {
                    const auto* announced =
                        reinterpret_cast<const xcb_client_message_event_t*>(event);
                    again |= announced->type == manager_ && announced->data.data32[1] == selection_;
                    break;
                }
                case XCB_PROPERTY_NOTIFY: {
                    const auto* change =
                        reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    again |= change->window == tray_ && change->atom == colours_;
                    break;
                }
                case XCB_DESTROY_NOTIFY:
                    again |=
                        reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == tray_;
                    break;
                default:
                    break;
            }
            std::free(event);
        }
        if (again && read()) changed_();
        // Events a read pulled off the socket wait in memory, where the notifier cannot see
        // them.
        if (again) handleEvents();
    }

    // Whether the foreground colour changed.
    bool read() {
        XcbReply<xcb_get_selection_owner_reply_t> owner{
            xcb_get_selection_owner_reply(
                connection_, xcb_get_selection_owner(connection_, selection_), nullptr),
            &std::free};
        tray_ = owner ? owner->owner : XCB_NONE;
        std::optional<QColor> foreground;
        if (tray_ != XCB_NONE) {
            const std::uint32_t mask =
                XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection_, tray_, XCB_CW_EVENT_MASK, &mask);
            XcbReply<xcb_get_property_reply_t> colours{
                xcb_get_property_reply(
                    connection_,
                    xcb_get_property(connection_, 0, tray_, colours_, XCB_ATOM_CARDINAL, 0, 12),
                    nullptr),
                &std::free};
            if (colours && colours->format == 32 &&
                xcb_get_property_value_length(colours.get()) >= 12) {
                const auto* channels =
                    static_cast<const std::uint32_t*>(xcb_get_property_value(colours.get()));
                foreground = QColor::fromRgba64(static_cast<quint16>(channels[0]),
                                                static_cast<quint16>(channels[1]),
                                                static_cast<quint16>(channels[2]));
            }
        }
        if (foreground == foreground_) return false;
        foreground_ = foreground;
        return true;
    }

    std::function<void()> changed_;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_atom_t manager_ = XCB_NONE;
    xcb_atom_t colours_ = XCB_NONE;
    xcb_window_t tray_ = XCB_NONE;
    std::optional<QColor> foreground_;
};

QImage trayIconImage(const QImage& shape, std::optional<QColor> trayForeground,
                     const QColor& text) {
    const auto tinted = [&](const QColor& colour) {
        QImage image = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
        return image;
    };
    if (trayForeground) return tinted(*trayForeground);
    const QImage glyph = tinted(text);
    // Whatever the tray's own colour, one of the two stands out from it.
    const QImage outline = tinted(luminance(text) > 0.5 ? QColor(Qt::black) : QColor(Qt::white));
    QImage image(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(glyph.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx != 0 || dy != 0) painter.drawImage(QPoint(dx, dy), outline);
        }
    }
    painter.drawImage(QPoint(0, 0), glyph);
    return image;
}

QtStatusItem::QtStatusItem(const Images& images)
    : images_(images),
      trayColours_(std::make_unique<TrayColours>([this] { drawIcon(); })),
      tray_(std::make_unique<QSystemTrayIcon>()) {
    // A plain click opens the same menu as the context click, as a status item's menu does.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) popUpMenu();
                     });
}

QtStatusItem::~QtStatusItem() {
    tray_->setContextMenu(nullptr);
    tray_.reset();
    trayColours_.reset();
}

// The tray icon exists whether or not a tray runs now: the toolkit embeds it in whichever tray
// appears later (a tray started after the program at login is the usual case).
bool QtStatusItem::hasButton() const { return true; }

void QtStatusItem::popUpMenu() {
    if (!menu_ || menu_->isVisible()) return;
    const QRect icon = tray_->geometry();
    menu_->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
}

void QtStatusItem::setImage(const platform::Image& image) {
    image_ = image;
    drawIcon();
    tray_->show();
}

void QtStatusItem::drawIcon() {
    // Called for the tray's colours before any image is set, and while the icon is made.
    if (!image_ || !tray_) return;
    QPixmap pixmap = images_.pixmap(*image_, QSize(iconSide, iconSide));
    if (image_->source == platform::Image::Source::asset && !pixmap.isNull()) {
        pixmap =
            QPixmap::fromImage(trayIconImage(pixmap.toImage(), trayColours_->foreground(),
                                             QApplication::palette().color(QPalette::WindowText)));
    }
    tray_->setIcon(QIcon(pixmap));
}

void QtStatusItem::setMenu(std::vector<MenuItem> items) {
    std::unique_ptr<QMenu> menu = std::make_unique<KeyEquivalentMenu>();
    for (MenuItem& item : items) {
        if (item.isSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        if (!item.keyEquivalent.empty()) {
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") +
                                             QString::fromStdString(item.keyEquivalent).toUpper()));
        }
        QObject::connect(action, &QAction::triggered, menu.get(),
                         [command = std::move(item.action)] { command(); });
    }
    tray_->setContextMenu(menu.get());
    menu_ = std::move(menu);
}

}  // namespace quillary::ui
