#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Image.h"

namespace quillary {

// One entry of a menu the toolkit builds: a command with its title and key equivalent
// (pressed with the platform's command modifier, Control on this desktop), or a separator.
struct MenuItem {
    std::string title;
    std::string keyEquivalent;
    std::function<void()> action;
    bool isSeparator = false;

    static MenuItem separator() { return MenuItem{{}, {}, {}, true}; }
};

// The application's item in the desktop's status area (the system tray). Where the desktop has
// no tray yet, the item exists without being seen until one appears.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    // Whether the item has a button that can carry an image.
    virtual bool hasButton() const = 0;
    virtual void setImage(const platform::Image& image) = 0;
    // Replaces the item's menu with these entries, in order.
    virtual void setMenu(std::vector<MenuItem> items) = 0;
};

// The application's permanent presence on the desktop: the status item with the application's
// icon and the menu "About", "Check for Updates...", "Settings", "Quit", whose commands go to
// the coordinator. Main thread only.
class MenuBarManager {
public:
    // What the menu's commands ask for: the root coordinator, which owns the manager.
    class Coordinator {
    public:
        virtual ~Coordinator() = default;
        virtual void showAbout() = 0;
        virtual void checkForUpdates() = 0;
        virtual void showSettings() = 0;
        virtual void quit() = 0;
    };

    // The coordinator is not owned; it outlives the manager.
    MenuBarManager(std::shared_ptr<StatusItem> menuItem, Coordinator& coordinator);

    const std::shared_ptr<StatusItem>& menuItem() const { return menuItem_; }

    // Gives the item its "StatusBarIcon" image (when it can show one) and its menu.
    void setUp();

    void aboutMenuItemPressed() { coordinator_.showAbout(); }
    void checkForUpdatesMenuItemPressed() { coordinator_.checkForUpdates(); }
    void settingsMenuItemPressed() { coordinator_.showSettings(); }
    void quitMenuItemPressed() { coordinator_.quit(); }

private:
    std::shared_ptr<StatusItem> menuItem_;
    Coordinator& coordinator_;
};

}  // namespace quillary
