#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillary/UserInterface.h"
#include "Quillary/fake/FakeWindow.h"

namespace quillary {

// A status item that keeps its image and menu; it has a button unless a test says the desktop
// has no status area.
class FakeStatusItem final : public StatusItem {
public:
    bool button = true;
    std::optional<platform::Image> image;
    std::vector<MenuItem> menu;
    int setMenuCount = 0;

    bool hasButton() const override { return button; }
    void setImage(const platform::Image& newImage) override { image = newImage; }
    void setMenu(std::vector<MenuItem> items) override {
        menu = std::move(items);
        ++setMenuCount;
    }

    // Runs the command of the entry with this title; false when there is none.
    bool choose(const std::string& title) const {
        for (const MenuItem& item : menu) {
            if (!item.isSeparator && item.title == title) {
                item.action();
                return true;
            }
        }
        return false;
    }
};

// A toolkit of fake windows. It logs what it is asked for in order ("panel", "content",
// "statusItem", "onboarding", "about", "settings", "terminate"), and makes child coordinators
// with the factories a test sets (none by default).
class FakeUserInterface final : public UserInterface {
public:
    using Factory = std::function<std::shared_ptr<CoordinatorProtocol>(RootCoordinator&)>;

    std::vector<std::string> log;
    // Called at every request, before it is answered: a test can look at the world then.
    std::function<void(const std::string&)> onRequest;
    std::shared_ptr<FakeWindowController> panel = std::make_shared<FakeWindowController>(
        std::make_shared<FakeWindow>("Quillary", platform::CGRect{{0, 0}, {300, 200}}));
    std::optional<ListPanelContent> content;
    std::shared_ptr<FakeStatusItem> statusItem = std::make_shared<FakeStatusItem>();
    Factory onboarding;
    Factory about;
    Factory settings;

    std::shared_ptr<WindowController> makeListPanel() override {
        record("panel");
        return panel;
    }
    void setListPanelContent(WindowController&, ListPanelContent newContent) override {
        record("content");
        content = std::move(newContent);
    }
    std::shared_ptr<StatusItem> makeStatusItem() override {
        record("statusItem");
        return statusItem;
    }
    std::shared_ptr<CoordinatorProtocol> makeOnboardingCoordinator(RootCoordinator& root) override {
        record("onboarding");
        return onboarding ? onboarding(root) : nullptr;
    }
    std::shared_ptr<CoordinatorProtocol> makeAboutCoordinator(RootCoordinator& root) override {
        record("about");
        return about ? about(root) : nullptr;
    }
    std::shared_ptr<CoordinatorProtocol> makeSettingsCoordinator(RootCoordinator& root) override {
        record("settings");
        return settings ? settings(root) : nullptr;
    }
    void terminate() override { record("terminate"); }

private:
    void record(const std::string& request) {
        if (onRequest) onRequest(request);
        log.push_back(request);
    }
};

}  // namespace quillary
