#pragma once

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "PanelFixture.h"
#include "Quillary/RootCoordinator.h"
#include "QuillaryUI/QtUserInterface.h"
#include "platform/tasks/MainExecutor.h"

namespace quillary::ui::testing {

// The Qt toolkit with its terminate and child windows recorded instead of acted on.
class RecordingUserInterface final : public QtUserInterface {
public:
    using QtUserInterface::QtUserInterface;

    int terminateCount = 0;
    std::vector<std::string> children;
    // Answers the request for the onboarding; without it this toolkit has none.
    std::function<std::optional<OnboardingView>()> onboarding;

    std::optional<OnboardingView> makeOnboardingView() override {
        children.push_back("onboarding");
        return onboarding ? onboarding() : std::nullopt;
    }
    std::shared_ptr<WindowController> makeAboutWindow(
        const AboutInfo&, std::function<void(const std::string&)>) override {
        children.push_back("about");
        return nullptr;
    }
    std::shared_ptr<WindowController> makeSettingsWindow(SettingsWindowContent) override {
        children.push_back("settings");
        return nullptr;
    }
    void terminate() override { ++terminateCount; }
};

// The root coordinator with the real panel on the fake desktop, the file viewer running.
class UiTest : public quillary::testing::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        viewerElement = launchViewer().element;
        preferences::installDefaultShortcut(*defaults);
    }
    void TearDown() override {
        dropRoot(root);
        // What the root's parts left on the main queue as they went (a timed check they
        // cancelled) ends now, not in the next test.
        platform::MainExecutor::shared().runUntilIdle();
        // Views dropped during the test go now, not in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PanelTest::TearDown();
    }

    std::shared_ptr<RootCoordinator> makeRoot() { return root = makeRootWith(ui); }
    QWidget* panel() const {
        return static_cast<corvalo::QtWindow&>(*root->mainWindowController()->window()).widget();
    }
    ListWindowView& view() const {
        return *QtUserInterface::listView(*root->mainWindowController());
    }
    void showPanel() {
        root->mainWindowController()->showWindow();
        QApplication::processEvents();
    }

    std::shared_ptr<Images> images = std::make_shared<Images>(directory.path() / "Resources", fake.iconTheme);
    std::shared_ptr<RecordingUserInterface> ui = std::make_shared<RecordingUserInterface>(images, fake.events);
    std::shared_ptr<RootCoordinator> root;
    platform::AXElementRef viewerElement{nullptr, 0};
};

// The Qt toolkit with every window real, and the end of the run only counted.
class CountingUserInterface final : public QtUserInterface {
public:
    using QtUserInterface::QtUserInterface;
    int terminateCount = 0;
    void terminate() override { ++terminateCount; }
};

// The root coordinator with all of the application's real windows on the fake desktop, the
// file viewer running and the default shortcut stored.
class QtWindowsTest : public quillary::testing::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        launchViewer();
        preferences::installDefaultShortcut(*defaults);
    }
    void TearDown() override {
        dropRoot(root);
        platform::MainExecutor::shared().runUntilIdle();
        // Views dropped during the test go now, not in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        PanelTest::TearDown();
    }
    RootCoordinator& makeRoot() { return *(root = makeRootWith(ui)); }

    std::shared_ptr<Images> images = std::make_shared<Images>(directory.path() / "Resources", fake.iconTheme);
    std::shared_ptr<CountingUserInterface> ui = std::make_shared<CountingUserInterface>(images, fake.events, fake.events);
    std::shared_ptr<RootCoordinator> root;
};

}  // namespace quillary::ui::testing
