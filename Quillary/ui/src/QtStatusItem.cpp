#include "QuillaryUI/QtStatusItem.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>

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

}  // namespace

QtStatusItem::QtStatusItem(const Images& images)
    : images_(images), tray_(std::make_unique<QSystemTrayIcon>()) {
    // A plain click opens the same menu as the context click, as a status item's menu does.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) popUpMenu();
                     });
}

QtStatusItem::~QtStatusItem() {
    tray_->setContextMenu(nullptr);
    tray_.reset();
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
    QPixmap pixmap = images_.pixmap(image, QSize(iconSide, iconSide));
    if (image.source == platform::Image::Source::asset && !pixmap.isNull()) {
        // The application's own icon is a shape: it takes the colour of the desktop's text.
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), QApplication::palette().color(QPalette::WindowText));
    }
    tray_->setIcon(QIcon(pixmap));
    tray_->show();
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
