#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>
#include <thread>

#include "Quillary/AppDelegate.h"
#include "Quillary/Preferences.h"
#include "Quillary/fake/FakeUserInterface.h"
#include "QuillaryUI/EventLoopBridge.h"
#include "QuillaryUI/QtStatusItem.h"
#include "UiFixture.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/RunLoop.h"
#include "platform/tasks/Spawn.h"

namespace quillary::ui {
namespace {

using Lines = std::vector<std::string>;

// The program's start on the fake desktop, with the shared preferences store the test main
// points at a directory of its own.
class StartUpTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        store().userDefaults()->remove(corvalo::DefaultsManager::versionKey().rawValue());
        store().userDefaults()->remove(preferences::activationShortcut().rawValue());
        store().userDefaults()->remove(preferences::needsShowingInstructions().rawValue());
        corvalo::DefaultsManager::clearMigrations();
        ui->onboarding = [this] {
            return UserInterface::OnboardingView{.window = onboardingWindow, .pages = pages};
        };
    }
    void TearDown() override {
        endProgram();
        corvalo::DefaultsManager::clearMigrations();
        UiTest::TearDown();
    }
    static corvalo::DefaultsManager& store() { return corvalo::DefaultsManager::shared(); }

    void prepare() {
        delegate = prepareApplication(fake.services(), mainQueue, ui);
        watchRoot(delegate->rootCoordinator());
    }
    // The delegate goes as at the program's end, and the root with it.
    void endProgram() {
        if (!delegate) return;
        std::shared_ptr<RootCoordinator> root = delegate->rootCoordinator();
        delegate.reset();
        dropRoot(root);
    }

    // The program's start up to its event loop, and the two launch notices the loop gives.
    Lines launch() {
        prepare();
        return quillary::testing::printedLines([&] {
            delegate->applicationWillFinishLaunching();
            delegate->applicationDidFinishLaunching();
        });
    }
    QWidget* panel() const {
        const auto& controller = delegate->rootCoordinator()->mainWindowController();
        return static_cast<corvalo::QtWindow&>(*controller->window()).widget();
    }
    QtStatusItem& statusItem() const {
        return static_cast<QtStatusItem&>(*delegate->rootCoordinator()->menuManager().menuItem());
    }

    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<FakeWindowController> onboardingWindow =
        std::make_shared<FakeWindowController>(std::make_shared<FakeWindow>("Quillary"));
    std::shared_ptr<FakeOnboardingPages> pages = std::make_shared<FakeOnboardingPages>();
};

TEST_F(StartUpTest, AFirstLaunchMigratesAndShowsTheOnboarding) {
    fake.accessibility->setTrusted(false);
    const Lines lines = launch();

    // Migration 0 gave the default chord, and is recorded.
    EXPECT_EQ(store().getValue(corvalo::DefaultsManager::versionKey()), 0);
    const std::optional<SelfCodable> shortcut = store().getValue(preferences::activationShortcut());
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->keyCode(), platform::KeyCodes::none);
    EXPECT_EQ(shortcut->modifierFlags(), platform::ModifierFlag::control |
                                             platform::ModifierFlag::option |
                                             platform::ModifierFlag::shift);

    // The policy is traced before the onboarding brings its window forward.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"[Activation] launched with policy .accessory",
                     "[Activation] bringToFront: Quillary (open: 0)",
                     "[Activation] setting policy .accessory -> .regular"}));
    EXPECT_EQ(ui->children, Lines{"onboarding"});
    auto& root = *delegate->rootCoordinator();
    ASSERT_EQ(root.childCoordinators.size(), 1u);
    EXPECT_EQ(root.childCoordinators[0]->rootController(), onboardingWindow);
    EXPECT_EQ(pages->shown, Lines{"permissions Finder"});
    EXPECT_TRUE(onboardingWindow->fakeWindow()->isVisible());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(root.permissionViewModel()->needsRelaunch());

    // The status item has its image and menu and is shown although this desktop has no tray
    // yet: a tray that starts later embeds it.
    ASSERT_TRUE(statusItem().menu());
    EXPECT_EQ(statusItem().trayIcon().contextMenu(), statusItem().menu());
    EXPECT_FALSE(statusItem().trayIcon().icon().isNull());
    EXPECT_TRUE(statusItem().trayIcon().isVisible());

    // A plain click opens the same menu as a context click.
    Q_EMIT statusItem().trayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(statusItem().menu()->isVisible());
    statusItem().menu()->close();
}

TEST_F(StartUpTest, ALaterLaunchKeepsAClearedShortcutAndShowsThePanel) {
    launch();
    endProgram();

    // The user cleared the shortcut and saw the instructions; the permission is granted.
    store().setValue(std::nullopt, preferences::activationShortcut());
    store().setValue(false, preferences::needsShowingInstructions());
    corvalo::DefaultsManager::clearMigrations();
    fake.events->setLocation({400, 300});
    ui->children.clear();

    const Lines lines = launch();
    EXPECT_FALSE(store().getValue(preferences::activationShortcut()));
    EXPECT_EQ(lines.back(), "[Activation] launched with policy .accessory");
    EXPECT_TRUE(ui->children.empty());
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(delegate->rootCoordinator()->monitors().pointerMonitors().size(), 2u);
    const QRect frame = panel()->frameGeometry();
    EXPECT_NEAR(frame.center().x(), 400, 1);
    EXPECT_NEAR(frame.center().y(), 300, 1);
}

TEST_F(StartUpTest, TheStatusMenuCarriesItsEntriesAndShortcuts) {
    launch();
    QMenu* menu = statusItem().menu();
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("-")
                                          : action->text() + "|" + action->shortcut().toString());
    }
    EXPECT_EQ(entries, (QStringList{"About|", "Check for Updates...|", "Settings|Ctrl+,", "-",
                                    "Quit|Ctrl+Q"}));

    menu->actions()[1]->trigger();
    EXPECT_EQ(fake.updater->checkCount, 1);
    menu->actions()[0]->trigger();

    // The key equivalents work while the menu is open.
    menu->popup(QPoint(0, 0));
    QTest::keyClick(menu, Qt::Key_Comma, Qt::ControlModifier);
    menu->popup(QPoint(0, 0));
    QTest::keyClick(menu, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(ui->children, (Lines{"onboarding", "about", "settings"}));
    EXPECT_EQ(ui->terminateCount, 1);
}

TEST_F(StartUpTest, TheQtLoopDrivesTheMainQueueAndTheRunLoopAndStartsTheApplication) {
    EventLoopBridge bridge;
    bool ran = false;
    platform::MainExecutor::shared().post([&] { ran = true; });
    auto source = std::make_shared<platform::RunLoopSource>([] { QCoreApplication::quit(); });
    platform::RunLoop::current()->addSource(source);

    prepare();
    // Once the launch notices have run, a signal from another thread ends the loop.
    ui->onboarding = [&]() -> std::optional<UserInterface::OnboardingView> {
        std::thread([source] { source->signal(); }).detach();
        return std::nullopt;
    };
    Lines lines;
    int status = -1;
    lines = quillary::testing::printedLines([&] { status = runApplication(*qApp, *delegate); });
    platform::RunLoop::current()->removeSource(source);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(lines.back(), "[Activation] launched with policy .accessory");
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

}  // namespace
}  // namespace quillary::ui
