#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillary/UserInterface.h"
#include "Quillary/fake/FakeWindow.h"
#include "platform/shortcut/ShortcutFormatter.h"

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

// The onboarding's pages, recorded instead of shown: "permissions" (with the file manager's
// name after a space when there is one), or "instructions " and the shortcut as the desktop
// writes it ("??" for none).
class FakeOnboardingPages final : public OnboardingPages {
public:
    std::vector<std::string> shown;
    // The coordinator the instructions page's "OK" would reach.
    std::weak_ptr<OnboardingCoordinator> okTarget;

    void showPermissionsPage(WindowController&, std::shared_ptr<PermissionRequestViewModel>,
                             const std::optional<std::string>& fileViewerName) override {
        shown.push_back(fileViewerName ? "permissions " + *fileViewerName : "permissions");
    }
    void showInstructionsPage(WindowController&,
                              const std::optional<platform::Shortcut>& keyboardShortcut,
                              std::weak_ptr<OnboardingCoordinator> coordinator) override {
        shown.push_back("instructions " +
                        platform::ShortcutFormatter{}.string(keyboardShortcut).value_or("??"));
        okTarget = std::move(coordinator);
    }
};

// A toolkit of fake windows. It logs what it is asked for in order ("panel", "content",
// "statusItem", "onboarding", "about", "settings", "terminate"), and has the child windows a
// test gives it (none by default: the root then leaves them out).
class FakeUserInterface final : public UserInterface {
public:
    // Which child windows this build has.
    struct ChildWindows {
        bool onboarding = false;
        bool about = false;
        bool settings = false;
    };

    std::vector<std::string> log;
    // Called at every request, before it is answered: a test can look at the world then.
    std::function<void(const std::string&)> onRequest;
    std::shared_ptr<FakeWindowController> panel = std::make_shared<FakeWindowController>(
        std::make_shared<FakeWindow>("Quillary", platform::CGRect{{0, 0}, {300, 200}}));
    std::optional<ListPanelContent> content;
    std::shared_ptr<FakeStatusItem> statusItem = std::make_shared<FakeStatusItem>();
    ChildWindows has;
    // The onboarding's one window and its pages.
    std::shared_ptr<FakeWindowController> onboardingWindow =
        std::make_shared<FakeWindowController>(std::make_shared<FakeWindow>("Quillary"));
    std::shared_ptr<FakeOnboardingPages> onboardingPages = std::make_shared<FakeOnboardingPages>();
    // What the last about window was made with; a new window each time, titled as asked.
    std::function<void(const std::string&)> aboutLinkAction;
    // What the last settings window was made to show; a new window titled "Settings" each time.
    std::optional<SettingsWindowContent> settingsContent;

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
    std::optional<OnboardingView> makeOnboardingView() override {
        record("onboarding");
        if (!has.onboarding) return std::nullopt;
        return OnboardingView{.window = onboardingWindow, .pages = onboardingPages};
    }
    std::shared_ptr<WindowController> makeAboutWindow(
        const AboutInfo& info, std::function<void(const std::string&)> openLink) override {
        record("about");
        if (!has.about) return nullptr;
        aboutLinkAction = std::move(openLink);
        return std::make_shared<FakeWindowController>(
            std::make_shared<FakeWindow>(info.windowTitle()));
    }
    std::shared_ptr<WindowController> makeSettingsWindow(SettingsWindowContent content) override {
        record("settings");
        if (!has.settings) return nullptr;
        settingsContent = std::move(content);
        return std::make_shared<FakeWindowController>(std::make_shared<FakeWindow>("Settings"));
    }
    void terminate() override { record("terminate"); }

private:
    void record(const std::string& request) {
        if (onRequest) onRequest(request);
        log.push_back(request);
    }
};

}  // namespace quillary
