#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "Quillary/MenuBarManager.h"
#include "QuillaryUI/Images.h"

namespace quillary::ui {

// The status item on the desktop's system tray, with its menu, which a plain click and a context
// click both open. While the desktop has no tray the item waits unseen and shows as soon as one
// appears. A menu entry's key equivalent is pressed with Control. Main thread only.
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
    const Images& images_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace quillary::ui
