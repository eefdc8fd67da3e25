#pragma once

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

#include "Quillary/MenuBarManager.h"
#include "QuillaryUI/Images.h"

namespace quillary::ui {

class TrayColours;

// The application's own icon, a shape, for a tray: drawn in the foreground colour the tray
// asks for when it asks for one; otherwise in the colour of the desktop's text, outlined in the
// colour that contrasts most with it, so that it shows on light and dark trays alike.
QImage trayIconImage(const QImage& shape, std::optional<QColor> trayForeground, const QColor& text);

// The status item on the desktop's system tray, with its menu, which a plain click and a context
// click both open. While the desktop has no tray the item waits unseen and shows as soon as one
// appears. A menu entry's key equivalent is pressed with Control. The icon follows the colours
// the tray publishes (_NET_SYSTEM_TRAY_COLORS), as they change and as trays come and go. Main
// thread only.
class QtStatusItem final : public StatusItem {
public:
    explicit QtStatusItem(const Images& images);
    ~QtStatusItem() override;

    bool hasButton() const override;
    void setImage(const platform::Image& image) override;
    void setMenu(std::vector<MenuItem> items) override;

    QSystemTrayIcon& trayIcon() const { return *tray_; }
    QMenu* menu() const { return menu_.get(); }
    // Opens the menu beside the icon (at the pointer when the tray gives no place).
    void popUpMenu();

private:
    // Draws the image set last for the tray there is now.
    void drawIcon();

    const Images& images_;
    std::optional<platform::Image> image_;
    std::unique_ptr<TrayColours> trayColours_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace quillary::ui
