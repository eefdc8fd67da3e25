#include <gtest/gtest.h>

#include <algorithm>

#include "PanelFixture.h"
#include "Quillary/Preferences.h"
#include "Quillary/RootCoordinator.h"
#include "Quillary/fake/FakeUserInterface.h"
#include "platform/tasks/Spawn.h"

namespace quillary {
namespace {

using platform::AXElementRef;
using platform::AXError;
using platform::AXObject;
using platform::FakeAXOperation;
using Lines = std::vector<std::string>;

class RootCoordinatorTest : public testing::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        viewer = launchViewer();
        preferences::installDefaultShortcut(*defaults);
    }
    void TearDown() override {
        dropRoot(root);
        PanelTest::TearDown();
    }
    std::shared_ptr<RootCoordinator> makeRoot() { return root = makeRootWith(ui); }
    UserInterface::ListPanelContent& content() { return *ui->content; }
    FakeWindow& panel() { return *ui->panel->fakeWindow(); }
    static FakeWindow& windowOf(const CoordinatorProtocol& coordinator) {
        return static_cast<FakeWindow&>(*coordinator.rootController()->window());
    }
    // A window of the file viewer, as the list has it.
    std::shared_ptr<handwell::Application::Window> listed(const std::string& title) {
        root->listWindowViewModel()->refresh();
        const auto& state =
            std::get<ListWindowViewModel::Windows>(root->listWindowViewModel()->state());
        for (const auto& window : state.windows) {
            if (window->getTitle() == title) return window;
        }
        ADD_FAILURE() << "not listed: " << title;
        return nullptr;
    }
    // Counts the list's refreshes from now on in `changes`.
    void countStateChanges() {
        watch = root->listWindowViewModel()->observeState([this] { ++changes; });
    }

    std::shared_ptr<FakeUserInterface> ui = std::make_shared<FakeUserInterface>();
    std::shared_ptr<RootCoordinator> root;
    platform::FakeDesktop::Launched viewer{nullptr, platform::AXElementRef{nullptr, 0}};
    platform::Cancellable watch;
    int changes = 0;
};

TEST_F(RootCoordinatorTest, BuildsItsPartsInOrder) {
    Lines seen;
    ui->onRequest = [&](const std::string& request) {
        // What exists when the toolkit is asked for each part.
        seen.push_back(request + ": launches " +
                       std::to_string(fake.workspace->launchObserverCount()) + ", delegate " +
                       (fake.updater->hasDelegate() ? "yes" : "no") + ", monitors " +
                       std::to_string(fake.events->installedCount()) + ", content " +
                       (ui->content ? "yes" : "no"));
    };
    makeRoot();
    EXPECT_EQ(seen, (Lines{"panel: launches 1, delegate no, monitors 0, content no",
                           "content: launches 1, delegate yes, monitors 0, content no",
                           "statusItem: launches 1, delegate yes, monitors 0, content yes"}));
    EXPECT_EQ(fake.events->installedCount(), 4u);
    EXPECT_EQ(root->mainWindowController(), ui->panel);
    EXPECT_EQ(root->interactionController()->mainWindowController(), ui->panel);
    EXPECT_EQ(content().list, root->listWindowViewModel());
    EXPECT_EQ(content().permission, root->permissionViewModel());
    EXPECT_EQ(content().coordinator.lock(), root);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(ui->statusItem->menu.empty());
    // Trusted at launch: nothing to relaunch for.
    EXPECT_TRUE(root->permissionViewModel()->hasAccessibilityPermissions());
    EXPECT_FALSE(root->permissionViewModel()->needsRelaunch());
}

TEST_F(RootCoordinatorTest, StartShowsThePanelAtThePointerOnceInstructionsWereSeen) {
    defaults->setValue(false, preferences::needsShowingInstructions());
    fake.events->setLocation({500, 400});
    makeRoot();
    panel().setAlphaValue(0.3);
    root->start();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().alphaValue(), 1.0);
    EXPECT_EQ(panel().frame().origin, (platform::CGPoint{350, 300}));
    EXPECT_EQ(root->monitors().pointerMonitors().size(), 2u);
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_EQ(ui->log, (Lines{"panel", "content", "statusItem"}));
    EXPECT_EQ(ui->statusItem->image, platform::Image::asset("StatusBarIcon"));
    EXPECT_EQ(ui->statusItem->setMenuCount, 1);
}

// Started while a screen locker holds the keyboard, the program shows its panel neither then
// nor once the screen unlocks, and falls back on no onboarding either.
TEST_F(RootCoordinatorTest, StartUnderALockedScreenShowsNothing) {
    defaults->setValue(false, preferences::needsShowingInstructions());
    fake.events->takeKeyboard();
    makeRoot();
    root->start();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_EQ(ui->statusItem->setMenuCount, 1);
    fake.events->releaseKeyboard();
    EXPECT_FALSE(panel().isVisible());
}

// Content that takes another size while the panel shows (another application chosen, a title
// grown or shortened) leaves the panel centred on the pointer again, as when it opened, and
// faded by where the pointer then is. A hidden panel stays where it is.
TEST_F(RootCoordinatorTest, APanelThatChangesSizeWhileShownIsCentredOnThePointerAgain) {
    defaults->setValue(false, preferences::needsShowingInstructions());
    fake.events->setLocation({500, 400});
    makeRoot();
    root->start();
    ASSERT_EQ(panel().frame().origin, (platform::CGPoint{350, 300}));
    // 125 points to its right, the pointer leaves it half faded; grown under the pointer, it is
    // centred on it and opaque.
    fake.events->movePointer({775, 400});
    ASSERT_DOUBLE_EQ(panel().alphaValue(), 0.5);
    panel().resize({800, 300});
    EXPECT_EQ(panel().frame().origin, (platform::CGPoint{375, 250}));
    EXPECT_EQ(panel().alphaValue(), 1.0);
    // Narrower again, it does not keep its left edge.
    panel().resize({200, 100});
    EXPECT_EQ(panel().frame().origin, (platform::CGPoint{675, 350}));
    // What the list shows changes while the panel is hidden: it goes where the next showing
    // puts it, not now.
    panel().close();
    fake.events->setLocation({100, 100});
    panel().resize({400, 100});
    EXPECT_EQ(panel().frame().origin, (platform::CGPoint{675, 350}));
}

// The monitors or the work area change while the panel shows (a screen resized, a monitor
// gone): the panel is placed again as when it opened, within the work area of the monitor the
// pointer is on now. A hidden panel is placed at its next showing.
TEST_F(RootCoordinatorTest, APanelShownWhileTheWorkAreaChangesIsPlacedAgainWithinIt) {
    defaults->setValue(false, preferences::needsShowingInstructions());
    fake.events->setLocation({500, 400});
    makeRoot();
    root->start();
    ASSERT_EQ(panel().frame().origin, (platform::CGPoint{350, 300}));
    // The screen shrank under the pointer, which the server moved into what is left of it.
    const platform::CGRect smaller{{0, 0}, {400, 300}};
    fake.events->setLocation({399, 299});
    fake.events->setWorkAreas({smaller});
    EXPECT_EQ(panel().keptWithin, std::optional<platform::CGRect>(smaller));
    EXPECT_EQ(panel().frame().origin, (platform::CGPoint{249, 199}));
    // A change told that leaves the work area as it was (a window come that is no dock) leaves
    // the panel where it is, the pointer gone on towards a row.
    fake.events->setLocation({330, 280});
    fake.events->setWorkAreas({smaller});
    EXPECT_EQ(panel().frame().origin, (platform::CGPoint{249, 199}));

    panel().close();
    fake.events->setLocation({100, 100});
    fake.events->setWorkAreas({});
    EXPECT_EQ(panel().keptWithin, std::optional<platform::CGRect>(smaller));
    EXPECT_EQ(panel().frame().origin, (platform::CGPoint{249, 199}));
}

// The desktop's reading comes upon a change of the room as the panel is placed, and tells it
// before it answers with the room as it was: the panel is placed again, in the room as it is.
TEST_F(RootCoordinatorTest, AChangeToldWhileThePanelIsPlacedPlacesItAgain) {
    defaults->setValue(false, preferences::needsShowingInstructions());
    const platform::CGRect screen{{0, 0}, {1000, 800}};
    fake.events->setWorkAreas({screen});
    fake.events->setLocation({500, 400});
    makeRoot();
    root->start();
    ASSERT_EQ(panel().frame().origin, (platform::CGPoint{350, 300}));
    // A dock comes along the top as the panel, grown, is centred on the pointer again.
    const platform::CGRect belowDock{{0, 360}, {1000, 440}};
    fake.events->setWorkAreasDuringNextPlace({belowDock});
    panel().resize({300, 210});
    EXPECT_EQ(panel().keptWithin, std::optional<platform::CGRect>(belowDock));
    EXPECT_EQ(panel().frame().origin, (platform::CGPoint{350, 295}));
}

TEST_F(RootCoordinatorTest, StartShowsTheOnboardingUntilTrustedWithInstructionsSeen) {
    struct Case {
        bool trusted;
        bool needsInstructions;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.trusted) + " " + std::to_string(c.needsInstructions));
        fake.accessibility->setTrusted(c.trusted);
        defaults->setValue(c.needsInstructions, preferences::needsShowingInstructions());
        ui = std::make_shared<FakeUserInterface>();
        ui->has.onboarding = true;
        makeRoot();
        testing::printedLines([&] { root->start(); });
        EXPECT_FALSE(panel().isVisible());
        ASSERT_EQ(root->childCoordinators.size(), 1u);
        const auto& onboarding = *root->childCoordinators[0];
        EXPECT_EQ(onboarding.rootController(), ui->onboardingWindow);
        EXPECT_EQ(ui->onboardingPages->shown,
                  Lines{c.trusted ? "instructions ⌃⌥⇧" : "permissions Finder"});
        EXPECT_TRUE(ui->onboardingWindow->fakeWindow()->isVisible());
        ASSERT_TRUE(onboarding.windowDelegate);
        EXPECT_EQ(ui->onboardingWindow->fakeWindow()->delegate(), onboarding.windowDelegate);
        EXPECT_EQ(ui->statusItem->menu.size(), 5u);
        EXPECT_TRUE(root->monitors().pointerMonitors().empty());
        EXPECT_EQ(root->permissionViewModel()->needsRelaunch(), !c.trusted);
        dropRoot(root);
    }

    // The page names the desktop's file manager as it goes by, where there is one: its
    // entry's name, or the part of it that names its program.
    fake.accessibility->setTrusted(false);
    fake.bundles->add(platform::Bundle{
        .url = "/usr/share/applications/pcmanfm.desktop",
        .bundleIdentifier = "com.apple.finder",
        .infoDictionary = platform::PropertyListDictionary{
            {"CFBundleName", "File Manager PCManFM"}, {"CFBundleExecutable", "pcmanfm"}}});
    ui = std::make_shared<FakeUserInterface>();
    ui->has.onboarding = true;
    makeRoot()->start();
    EXPECT_EQ(ui->onboardingPages->shown, Lines{"permissions PCManFM"});
    dropRoot(root);
    // (An entry whose path sorts first answers for the file manager from now on.)
    fake.bundles->add(platform::Bundle{
        .url = "/usr/share/applications/files.desktop",
        .bundleIdentifier = "com.apple.finder",
        .infoDictionary = platform::PropertyListDictionary{{"CFBundleName", "Files"}}});
    fake.accessibility->setTrusted(false);
    ui = std::make_shared<FakeUserInterface>();
    ui->has.onboarding = true;
    makeRoot()->start();
    EXPECT_EQ(ui->onboardingPages->shown, Lines{"permissions Files"});
    dropRoot(root);

    // A build without the onboarding window still sets up the status item.
    ui = std::make_shared<FakeUserInterface>();
    makeRoot();
    root->start();
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_EQ(ui->statusItem->menu.size(), 5u);
}

TEST_F(RootCoordinatorTest, TheStatusMenuReachesTheCoordinator) {
    ui->has.about = true;
    makeRoot();
    root->start();
    const auto& menu = ui->statusItem->menu;
    Lines titles;
    for (const auto& item : menu) {
        titles.push_back(item.isSeparator ? "-" : item.title + "[" + item.keyEquivalent + "]");
    }
    EXPECT_EQ(titles, (Lines{"About[]", "Check for Updates...[]", "Settings[,]", "-", "Quit[q]"}));

    EXPECT_TRUE(ui->statusItem->choose("Check for Updates..."));
    EXPECT_EQ(fake.updater->checkCount, 1);
    EXPECT_TRUE(ui->statusItem->choose("Settings"));
    EXPECT_TRUE(ui->statusItem->choose("Quit"));
    testing::printedLines([&] { ui->statusItem->choose("About"); });
    EXPECT_EQ(ui->log, (Lines{"panel", "content", "statusItem", "onboarding", "settings",
                              "terminate", "about"}));
    EXPECT_TRUE(root->aboutCoordinator());
}

TEST_F(RootCoordinatorTest, WithoutStatusAreaTheMenuIsStillBuiltButNoImage) {
    ui->statusItem->button = false;
    makeRoot();
    root->start();
    EXPECT_FALSE(ui->statusItem->image);
    EXPECT_EQ(ui->statusItem->menu.size(), 5u);
}

TEST_F(RootCoordinatorTest, AboutAndSettingsExistOnceAndAreForgottenWhenTheyFinish) {
    ui->has.about = true;
    ui->has.settings = true;
    makeRoot();
    const Lines first = testing::printedLines([&] {
        root->showSettings();
        mainQueue.runUntilIdle();
    });
    auto settings = root->settingsCoordinator();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(windowOf(*settings).isVisible());
    EXPECT_EQ(windowOf(*settings).delegate(), settings->windowDelegate);
    EXPECT_EQ(first.front(), "[Activation] bringToFront: Settings (open: 0)");

    testing::printedLines([&] {
        root->showSettings();
        root->showAbout();
        root->showAbout();
        mainQueue.runUntilIdle();
    });
    EXPECT_EQ(root->childCoordinators.size(), 2u);
    EXPECT_EQ(root->settingsCoordinator(), settings);
    EXPECT_EQ(windowOf(*settings).orderFrontCount, 2);
    EXPECT_EQ(std::count(ui->log.begin(), ui->log.end(), "settings"), 1);
    EXPECT_EQ(std::count(ui->log.begin(), ui->log.end(), "about"), 1);

    // Closing the settings window finishes its coordinator; the next "Settings" makes another.
    testing::printedLines([&] {
        windowOf(*settings).close();
        mainQueue.runUntilIdle();
    });
    EXPECT_FALSE(root->settingsCoordinator());
    EXPECT_EQ(root->childCoordinators.size(), 1u);
    testing::printedLines([&] { root->showSettings(); });
    EXPECT_NE(root->settingsCoordinator(), settings);

    // A coordinator that is no child is still forgotten as the about coordinator.
    auto about = root->aboutCoordinator();
    root->childCoordinators.erase(root->childCoordinators.begin());
    platform::spawn(root->childDidFinish(about), {.executor = &mainQueue});
    mainQueue.runUntilIdle();
    EXPECT_FALSE(root->aboutCoordinator());
    EXPECT_EQ(root->childCoordinators.size(), 1u);
}

TEST_F(RootCoordinatorTest, RaisingBringsTheApplicationForwardThenTheWindow) {
    fake.accessibility->addWindow(viewerPid, "Documents");
    makeRoot();
    auto window = listed("Documents");
    fake.accessibility->clearCalls();
    root->raiseWindow(*window);
    EXPECT_EQ(actions(), (Lines{"set AXFrontmost", "perform AXRaise"}));
    EXPECT_EQ(fake.accessibility->attributeValue(viewer.element, "AXFrontmost"), AXObject{true});

    // Failures are ignored: an unreadable parent still raises; a refused raise prints nothing.
    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete,
                                    window->element(), "AXParent");
    fake.accessibility->injectError(FakeAXOperation::performAction, AXError::cannotComplete,
                                    window->element(), "AXRaise");
    fake.accessibility->clearCalls();
    const Lines lines = testing::printedLines([&] { root->raiseWindow(*window); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(actions(), (Lines{"perform AXRaise"}));
}

TEST_F(RootCoordinatorTest, RowButtonsActAndRefresh) {
    const AXElementRef ref = fake.accessibility->addWindow(viewerPid, "Documents");
    const AXElementRef close = fake.accessibility->addElement(viewerPid);
    fake.accessibility->addAction(close, "AXPress", "press", [this, ref] {
        fake.accessibility->destroyElement(ref);
        return AXError{AXError::success};
    });
    const AXElementRef zoom = fake.accessibility->addElement(viewerPid);
    fake.accessibility->addAction(zoom, "AXPress", "press");
    fake.accessibility->setAttribute(ref, "AXCloseButton", AXObject{close});
    fake.accessibility->setAttribute(ref, "AXZoomButton", AXObject{zoom});
    makeRoot();
    auto window = listed("Documents");
    countStateChanges();

    // Minimise and restore.
    root->toggleMinimize(*window);
    EXPECT_EQ(fake.accessibility->attributeValue(ref, "AXMinimized"), AXObject{true});
    root->toggleMinimize(*window);
    EXPECT_EQ(fake.accessibility->attributeValue(ref, "AXMinimized"), AXObject{false});

    // Zoom presses the button; in full screen it leaves full screen instead.
    fake.accessibility->clearCalls();
    root->toggleZoom(*window);
    fake.accessibility->setAttribute(ref, "AXFullScreen", AXObject{true}, true);
    root->toggleZoom(*window);
    EXPECT_EQ(actions(), (Lines{"perform AXPress", "set AXFullScreen"}));
    EXPECT_EQ(fake.accessibility->attributeValue(ref, "AXFullScreen"), AXObject{false});
    EXPECT_EQ(changes, 4);

    // Close presses the close button; the refreshed list no longer has the window.
    root->closeWindow(*window);
    EXPECT_EQ(changes, 5);
    EXPECT_TRUE(std::get<ListWindowViewModel::Windows>(root->listWindowViewModel()->state())
                    .windows.empty());
}

TEST_F(RootCoordinatorTest, RowButtonFailuresArePrintedAndStillRefresh) {
    const AXElementRef ref = fake.accessibility->addWindow(viewerPid, "Dialog");
    makeRoot();
    auto window = listed("Dialog");
    countStateChanges();

    // No zoom or close button: nothing to press.
    fake.accessibility->clearCalls();
    Lines lines = testing::printedLines([&] {
        root->toggleZoom(*window);
        root->closeWindow(*window);
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(actions().empty());

    // An unreadable minimised state counts as not minimised.
    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete,
                                    ref, "AXMinimized");
    root->toggleMinimize(*window);
    EXPECT_EQ(fake.accessibility->attributeValue(ref, "AXMinimized"), AXObject{true});

    fake.accessibility->injectError(FakeAXOperation::setAttributeValue, AXError::cannotComplete,
                                    ref);
    fake.accessibility->setAttribute(ref, "AXFullScreen", AXObject{true}, true);
    lines = testing::printedLines([&] {
        root->toggleMinimize(*window);
        root->toggleZoom(*window);
    });
    EXPECT_EQ(lines, (Lines{"Error with minimizing: AXError.CannotComplete",
                            "Something not supported: AXError.CannotComplete"}));
    EXPECT_EQ(changes, 5);
}

TEST_F(RootCoordinatorTest, TheChordShowsTheWindowsAndApplicationsThereAreNow) {
    const AXElementRef one = fake.accessibility->addWindow(viewerPid, "One");
    fake.accessibility->addWindow(viewerPid, "Two");
    launchApp(10, "com.example.hidden", "Hidden");
    defaults->setValue(preferences::BundleIdentifiers{"com.example.hidden"},
                       preferences::hiddenApps());
    makeRoot();
    const auto menu = [&] {
        Lines names;
        const auto& apps =
            std::get<ListWindowViewModel::Windows>(root->listWindowViewModel()->state()).apps;
        if (auto found = apps.find(AppsMonitor::AppGrouping::track); found != apps.end()) {
            for (const auto& application : found->second) {
                names.push_back(application->localizedName().value_or("?"));
            }
        }
        return names;
    };
    EXPECT_EQ(PanelTest::listed(root->listWindowViewModel()->state()), (Lines{"One", "Two"}));
    EXPECT_EQ(menu(), Lines{"Finder"});

    // Meanwhile, unannounced: a window goes, an application starts, the hidden one is
    // unhidden (as the settings window's "Unhide" does).
    fake.accessibility->destroyElement(one);
    launchApp(11, "com.example.editor", "Editor");
    root->listWindowViewModel()->appsMonitor()->setGrouping("com.example.hidden",
                                                            AppsMonitor::AppGrouping::track);
    pressChordElsewhere();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(PanelTest::listed(root->listWindowViewModel()->state()), Lines{"Two"});
    EXPECT_EQ(menu(), (Lines{"Editor", "Finder", "Hidden"}));
}

TEST_F(RootCoordinatorTest, WhileNothingIsSelectedTheChordSelectsAsStartWould) {
    // Started before any file viewer, with only itself in front: nothing to select.
    fake.terminate(viewerPid);
    makeRoot();
    ASSERT_FALSE(root->listWindowViewModel()->app());

    // An editor comes to the front: the chord selects it and lists its windows.
    auto editor = launchApp(10, "com.example.editor", "Editor");
    fake.accessibility->addWindow(10, "Draft");
    fake.workspace->setFrontmostApplication(editor.application);
    EXPECT_FALSE(panel().isVisible());
    pressChordElsewhere();
    EXPECT_TRUE(panel().isVisible());
    ASSERT_TRUE(root->listWindowViewModel()->app());
    EXPECT_EQ(root->listWindowViewModel()->app()->runningApp, editor.application);
    EXPECT_EQ(PanelTest::listed(root->listWindowViewModel()->state()), Lines{"Draft"});
    EXPECT_EQ(root->listWindowViewModel()->observers().size(), 1u);

    // It quits, leaving nothing to select; the file viewer starts, and the chord selects it in
    // a panel left showing too.
    fake.terminate(10);
    ASSERT_FALSE(root->listWindowViewModel()->app());
    launchViewer();
    fake.accessibility->addWindow(viewerPid, "Home");
    // Shown as start shows it.
    root->mainWindowController()->showWindow();
    ASSERT_TRUE(panel().isVisible());
    ASSERT_FALSE(root->listWindowViewModel()->app());
    pressChordElsewhere();
    ASSERT_TRUE(root->listWindowViewModel()->app());
    EXPECT_EQ(root->listWindowViewModel()->app()->runningApp->processIdentifier(), viewerPid);
    EXPECT_EQ(PanelTest::listed(root->listWindowViewModel()->state()), Lines{"Home"});

    // Once one is selected, the chord keeps it, whatever comes to the front.
    auto other = launchApp(11, "com.example.other", "Other");
    fake.workspace->setFrontmostApplication(other.application);
    pressChordElsewhere();
    EXPECT_EQ(root->listWindowViewModel()->app()->runningApp->processIdentifier(), viewerPid);
}

TEST_F(RootCoordinatorTest, WithoutWindowManagerTheChordAsksForOneUntilOneAnswers) {
    fake.accessibility->addWindow(viewerPid, "One");
    makeRoot();
    EXPECT_TRUE(root->permissionViewModel()->hasAccessibilityPermissions());

    // The window manager goes: the chord shows the permission request, and the permission
    // model no longer claims the trust and checks again for it.
    fake.accessibility->setTrusted(false);
    pressChordElsewhere();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(PanelTest::listed(root->listWindowViewModel()->state()), Lines{"needPermission"});
    EXPECT_FALSE(root->permissionViewModel()->hasAccessibilityPermissions());
    EXPECT_FALSE(root->permissionViewModel()->needsRelaunch());
    const std::size_t checks = fake.accessibility->callCount(FakeAXOperation::isProcessTrusted);
    root->permissionViewModel()->pollPermission();
    EXPECT_FALSE(root->permissionViewModel()->hasAccessibilityPermissions());

    // One answers again: the next check shows it, and the panel lists the windows again.
    fake.accessibility->setTrusted(true);
    root->permissionViewModel()->pollPermission();
    EXPECT_TRUE(root->permissionViewModel()->hasAccessibilityPermissions());
    EXPECT_EQ(PanelTest::listed(root->listWindowViewModel()->state()), Lines{"One"});
    EXPECT_GT(fake.accessibility->callCount(FakeAXOperation::isProcessTrusted), checks);

    // With nothing selected it asks all the same.
    panel().close();
    fake.terminate(viewerPid);
    ASSERT_FALSE(root->listWindowViewModel()->app());
    fake.accessibility->setTrusted(false);
    pressChordElsewhere();
    EXPECT_EQ(PanelTest::listed(root->listWindowViewModel()->state()), Lines{"needPermission"});
}

TEST_F(RootCoordinatorTest, TearingDownClosesThePanelAndRemovesTheKeyMonitors) {
    makeRoot();
    ui->panel->showWindow();
    platform::spawn(root->tearDown(), {.executor = &mainQueue});
    mainQueue.runUntilIdle();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(root->monitors().keyMonitors().empty());
    EXPECT_EQ(fake.events->installedCount(), 0u);
}

}  // namespace
}  // namespace quillary
