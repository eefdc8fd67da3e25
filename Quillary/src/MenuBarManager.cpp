#include "Quillary/MenuBarManager.h"

#include "Quillary/AssetSymbols.h"

namespace quillary {

MenuBarManager::MenuBarManager(std::shared_ptr<StatusItem> menuItem, Coordinator& coordinator)
    : menuItem_(std::move(menuItem)), coordinator_(coordinator) {}

void MenuBarManager::setUp() {
    if (menuItem_->hasButton()) menuItem_->setImage(AssetSymbols::statusBarIcon());
    menuItem_->setMenu({
        MenuItem{"About", "", [this] { aboutMenuItemPressed(); }},
        MenuItem{"Check for Updates...", "", [this] { checkForUpdatesMenuItemPressed(); }},
        MenuItem{"Settings", ",", [this] { settingsMenuItemPressed(); }},
        MenuItem::separator(),
        MenuItem{"Quit", "q", [this] { quitMenuItemPressed(); }},
    });
}

}  // namespace quillary
