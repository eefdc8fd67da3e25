// The onboarding, settings and about coordinators on fake windows, as the root coordinator
// makes and drops them.
#include <gtest/gtest.h>

#include "PanelFixture.h"
#include "Quillary/AboutCoordinator.h"
#include "Quillary/OnboardingCoordinator.h"
#include "Quillary/Preferences.h"
#include "Quillary/RootCoordinator.h"
#include "Quillary/SettingsCoordinator.h"
#include "Quillary/fake/FakeUserInterface.h"
#include "platform/shortcut/ShortcutFormatter.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/Spawn.h"

namespace quillary {
namespace {

using platform::ActivationPolicy;
using platform::Shortcut;
namespace flag = platform::ModifierFlag;

// Each test starts with the viewer launched and the policy set to accessory, so the tests can see
// it turn regular while a coordinator's window is open and return afterwards. The fake interface
// is told it can make all three windows.
class WindowCoordinatorsTest : public testing::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        launchViewer();
        fake.activation->setActivationPolicy(ActivationPolicy::accessory);
        ui->has = {.onboarding = true, .about = true, .settings = true};
    }
    void TearDown() override {
        // The root is dropped before the base fixture tears down, while the fakes it uses still
        // exist.
        dropRoot(root);
        PanelTest::TearDown();
    }
    // Stores the new root, which registered() and TearDown use.
    std::shared_ptr<RootCoordinator> makeRoot() { return root = makeRootWith(ui); }
    FakeWindow& windowOf(const CoordinatorProtocol& coordinator) {
        // The cast holds only because the fake interface gives every coordinator a FakeWindow.
        return static_cast<FakeWindow&>(*coordinator.rootController()->window());
    }
    bool registered(const CoordinatorProtocol& coordinator) const {
        // Whether the coordinator's window is among the activation controller's open windows.
        return root->activationController()->openWindows.contains(
            coordinator.rootController()->window().get());
    }

    // The fake interface logs "settings" each time it makes a settings window, so this counts
    // windows made.
    int settingsMade() const { return std::count(ui->log.begin(), ui->log.end(), "settings"); }

    std::shared_ptr<FakeUserInterface> ui = std::make_shared<FakeUserInterface>();
    // These references point into objects owned by ui, which lives as long as the fixture.
    FakeOnboardingPages& pages = *ui->onboardingPages;
    FakeWindowController& onboardingWindow = *ui->onboardingWindow;
    std::shared_ptr<RootCoordinator> root;
};

// --- onboarding ----------------------------------------------------------------------------------

TEST_F(WindowCoordinatorsTest, OnboardingShowsOnePageByTrustAndStoredState) {
    const Shortcut chord = *Shortcut::fromKeyEquivalent("⌃⌥⇧");
    struct Case {
        bool trusted;
        bool needsInstructions;
        std::optional<Shortcut> stored;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {false, true, chord, {"permissions Finder"}},
        {false, false, chord, {"permissions Finder"}},
        {true, true, chord, {"instructions ⌃⌥⇧"}},
        {true, true, std::nullopt, {"instructions ??"}},
        {true, true, Shortcut::fromKeyEquivalent("⌘k"), {"instructions ⌘K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.trusted << c.needsInstructions);
        fake.accessibility->setTrusted(c.trusted);
        defaults->setValue(c.needsInstructions, preferences::needsShowingInstructions());
        // An empty optional clears the stored shortcut for the case without one.
        std::optional<SelfCodable> stored;
        if (c.stored) stored.emplace(*c.stored);
        defaults->setValue(stored, preferences::activationShortcut());
        // Each case starts with no pages recorded and the shared onboarding window hidden, since
        // the window and page log outlive each root.
        pages.shown.clear();
        onboardingWindow.fakeWindow()->setVisible(false);

        makeRoot()->start();
        EXPECT_EQ(pages.shown, c.shown);
        ASSERT_EQ(root->childCoordinators.size(), 1u);
        EXPECT_TRUE(onboardingWindow.fakeWindow()->isVisible());
        EXPECT_TRUE(registered(*root->childCoordinators[0]));
        // An open onboarding window switches the application to the regular policy.
        EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::regular);
        // The instructions are shown once, even if the application quits before "OK".
        EXPECT_EQ(defaults->getValue(preferences::needsShowingInstructions()),
                  c.needsInstructions && !c.trusted);
        // The root is dropped at the end of each case, so the next start builds a new onboarding
        // coordinator.
        dropRoot(root);
    }
}

TEST_F(WindowCoordinatorsTest, OnboardingStartedWhenNothingIsDueShowsNothing) {
    // Here nothing is due: the instructions are marked as already shown and the coordinator is
    // built by hand, not through start on the root.
    defaults->setValue(false, preferences::needsShowingInstructions());
    makeRoot();
    auto onboarding = std::make_shared<OnboardingCoordinator>(
        root, root->permissionViewModel(), root->activationController(), defaults,
        ui->onboardingPages, mainQueue);
    onboarding->setRootController(ui->onboardingWindow);
    onboarding->start();
    EXPECT_TRUE(pages.shown.empty());
    // Without a page to show, the window is never brought forward or registered.
    EXPECT_EQ(onboardingWindow.fakeWindow()->orderFrontCount, 0);
    EXPECT_TRUE(root->activationController()->openWindows.empty());
}

TEST_F(WindowCoordinatorsTest, OkClosesTheInstructionsAndTheRootDropsTheOnboarding) {
    // Stores the ⌃⌥⇧ chord, which is why the instructions page shows it.
    preferences::installDefaultShortcut(*defaults);
    makeRoot()->start();
    ASSERT_EQ(pages.shown, std::vector<std::string>{"instructions ⌃⌥⇧"});
    mainQueue.runUntilIdle();  // the activation after bringing it forward

    // The OK action finishes only when the queue runs. Closing the window unregisters it, the
    // policy returns to accessory, and both steps are printed in that order.
    pages.okTarget.lock()->finishLater();
    const auto lines = testing::printedLines([&] { mainQueue.runUntilIdle(); });
    EXPECT_FALSE(onboardingWindow.fakeWindow()->isVisible());
    EXPECT_EQ(onboardingWindow.fakeWindow()->closeCount, 1);
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_TRUE(root->activationController()->openWindows.empty());
    EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[Activation] windowWillClose: Quillary",
                                        "[Activation] setting policy .regular -> .accessory"}));
    // Once the root drops the onboarding coordinator, nothing else holds the OK target.
    EXPECT_TRUE(pages.okTarget.expired());
}

// --- settings ------------------------------------------------------------------------------------

TEST_F(WindowCoordinatorsTest, SettingsOpensOnceAndAnewAfterClosing) {
    // The root keeps at most one settings coordinator: a second show brings the same window
    // forward again, and a new one is made only after the window is closed.
    makeRoot();
    root->showSettings();
    auto first = root->settingsCoordinator();
    ASSERT_TRUE(first);
    EXPECT_TRUE(windowOf(*first).isVisible());
    EXPECT_TRUE(registered(*first));
    EXPECT_TRUE(windowOf(*first).delegate());

    root->showSettings();
    EXPECT_EQ(root->settingsCoordinator(), first);
    EXPECT_EQ(settingsMade(), 1);
    // Both shows brought the same window forward, so the count is two with one window made.
    EXPECT_EQ(windowOf(*first).orderFrontCount, 2);

    // The user closes it: the delegate finishes the coordinator.
    testing::printedLines([&] {
        windowOf(*first).close();
        mainQueue.runUntilIdle();
    });
    // Closing ends the coordinator: the root forgets it, the window is unregistered and the policy
    // goes back to accessory.
    EXPECT_FALSE(root->settingsCoordinator());
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_TRUE(root->activationController()->openWindows.empty());
    EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::accessory);

    // After the close a new coordinator and a second window are made.
    root->showSettings();
    EXPECT_EQ(settingsMade(), 2);
    EXPECT_NE(root->settingsCoordinator(), first);
}

TEST_F(WindowCoordinatorsTest, TheSettingsViewGetsTheRootsModelsAndSendsItsActionsBack) {
    makeRoot();
    testing::printedLines([&] { root->showSettings(); });
    auto settings = std::static_pointer_cast<SettingsCoordinator>(root->settingsCoordinator());
    // A copy is kept because a later show replaces ui->settingsContent.
    UserInterface::SettingsWindowContent first = *ui->settingsContent;
    EXPECT_EQ(first.coordinator.lock(), settings);
    EXPECT_EQ(first.viewModel, settings->viewModel());
    EXPECT_EQ(first.defaults, defaults);
    EXPECT_EQ(first.bundles, fake.bundles);
    EXPECT_EQ(first.keyEventMonitors, fake.events);
    ASSERT_TRUE(first.loginLaunchController);
    {
        // Shortcut matching stays paused only while the returned Cancellable lives; leaving the
        // block resumes it.
        const platform::Cancellable paused = first.pauseShortcutMonitor();
        EXPECT_TRUE(root->monitors().isShortcutMatchingPaused());
    }
    EXPECT_FALSE(root->monitors().isShortcutMatchingPaused());

    // A later settings window has a new model but the run's one login launch controller.
    testing::printedLines([&] {
        windowOf(*settings).close();
        mainQueue.runUntilIdle();
        root->showSettings();
    });
    // The view model is made again for each window, but the login launch controller is the same
    // object each time.
    EXPECT_NE(ui->settingsContent->viewModel, first.viewModel);
    EXPECT_EQ(ui->settingsContent->loginLaunchController, first.loginLaunchController);

    // Once the root is gone, the recorder's pause pauses nothing.
    testing::printedLines([&] {
        windowOf(*root->settingsCoordinator()).close();
        mainQueue.runUntilIdle();
    });
    // Releases every strong holder of the root, which gone confirms. The pause and cancel below
    // then run with the root destroyed and must still complete.
    settings.reset();
    const std::weak_ptr<RootCoordinator> gone = root;
    root.reset();
    ASSERT_TRUE(gone.expired());
    ui->settingsContent->pauseShortcutMonitor().cancel();
}

TEST_F(WindowCoordinatorsTest, SettingsCommandsReachTheAppsMonitorAndTheDelegate) {
    // The app is running, hidden and a favourite, while "com.example.gone" is hidden but not
    // running.
    const auto hidden = launchApp(10, "com.example.hidden", "Hidden");
    defaults->setValue(preferences::BundleIdentifiers{"com.example.hidden", "com.example.gone"},
                       preferences::hiddenApps());
    defaults->setValue(preferences::BundleIdentifiers{"com.example.hidden"},
                       preferences::favoriteApps());
    makeRoot()->showSettings();
    auto settings = std::static_pointer_cast<SettingsCoordinator>(root->settingsCoordinator());

    // Unhiding removes only that identifier from the hidden list and also takes it out of the
    // favourites. The running app then shows up in the tracked group of the apps monitor.
    settings->unhideApp("com.example.hidden");
    EXPECT_EQ(defaults->getValue(preferences::hiddenApps()),
              preferences::BundleIdentifiers{"com.example.gone"});
    EXPECT_TRUE(defaults->getValue(preferences::favoriteApps()).empty());
    const auto& tracked =
        settings->appsMonitor()->runningApps().at(AppsMonitor::AppGrouping::track);
    EXPECT_NE(std::find(tracked.begin(), tracked.end(), hidden.application), tracked.end());

    // The command passes through the coordinator's delegate to the fake updater.
    settings->checkForUpdates();
    EXPECT_EQ(fake.updater->checkCount, 1);
    // With the delegate gone, "Check Now" does nothing.
    SettingsCoordinator orphan(nullptr, settings->viewModel(), settings->activationController(),
                               settings->appsMonitor(), {});
    // This coordinator was built with a null delegate, so the check never reaches the updater and
    // the count stays one.
    orphan.checkForUpdates();
    EXPECT_EQ(fake.updater->checkCount, 1);
}

TEST_F(WindowCoordinatorsTest, TheSettingsModelPersistsEveryShortcutItIsGiven) {
    auto interaction = std::make_shared<InteractionController>(desktop, ui->panel);
    auto updates = std::make_shared<UpdateController>(fake.updater, defaults);
    const auto stored = [&] { return defaults->getValue(preferences::activationShortcut()); };
    // Stored with bits the recorder's shortcut drops: opening the window writes it back
    // without them.
    defaults->setValue(
        std::optional<SelfCodable>(SelfCodable(
            platform::KeyCodes::none, flag::control | flag::option | flag::shift | flag::capsLock)),
        preferences::activationShortcut());
    // Reading the stored value at construction writes it back without capsLock, as the next two
    // checks show.
    SettingsWindowViewModel model(interaction, updates, defaults);
    const Shortcut chord = *Shortcut::fromKeyEquivalent("⌃⌥⇧");
    EXPECT_EQ(model.shortcut(), chord);
    EXPECT_EQ(stored()->modifierFlags(), flag::control | flag::option | flag::shift);

    int changes = 0;
    auto watch = model.observeShortcut([&] { ++changes; });
    // An equal shortcut announces nothing but is written again.
    defaults->setValue(std::optional<SelfCodable>(), preferences::activationShortcut());
    model.setShortcut(chord);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(stored(), SelfCodable(chord));

    const Shortcut command = *Shortcut::fromKeyEquivalent("⌘k");
    model.setShortcut(command);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(stored(), SelfCodable(command));
    // Clearing the shortcut removes the key from the stored preferences instead of storing an
    // empty value.
    model.setShortcut(std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(stored());
    EXPECT_FALSE(defaults->userDefaults()->object("activationShortcut"));

    // Nothing stored: a new model leaves it absent.
    SettingsWindowViewModel empty(interaction, updates, defaults);
    // A model made with nothing stored shows no shortcut and does not write one.
    EXPECT_FALSE(empty.shortcut());
    EXPECT_FALSE(stored());

    // The setting goes through the update controller to the fake updater, and the model reads it
    // back from there.
    model.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(fake.updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(model.automaticallyChecksForUpdates());
}

// The preferences changed past the model, as when their file is changed or deleted from outside
// while the window is open: the model shows what is stored now, announces it when it differs
// from what it showed, and writes nothing back.
TEST_F(WindowCoordinatorsTest, TheSettingsModelFollowsTheStoredShortcut) {
    auto interaction = std::make_shared<InteractionController>(desktop, ui->panel);
    auto updates = std::make_shared<UpdateController>(fake.updater, defaults);
    const Shortcut chord = *Shortcut::fromKeyEquivalent("⌃⌥⇧");
    const Shortcut command = *Shortcut::fromKeyEquivalent("⌘k");
    // Encodes a shortcut with the preference's own transform, the form the model itself stores, so
    // the write below looks like one the model could have made.
    const auto stored = [](const Shortcut& shortcut) {
        return platform::PropertyListValue(
            *preferences::activationShortcut().transform->set(SelfCodable(shortcut)));
    };
    defaults->setValue(std::optional<SelfCodable>(SelfCodable(chord)),
                       preferences::activationShortcut());
    SettingsWindowViewModel model(interaction, updates, defaults);
    int changes = 0;
    auto watch = model.observeShortcut([&] { ++changes; });
    const struct {
        const char* what;
        std::optional<platform::PropertyListValue> stored;
        std::optional<Shortcut> shown;
        int announced;
    } cases[] = {
        {"another shortcut", stored(command), command, 1},
        {"the same one again", stored(command), command, 0},
        {"none, the preferences reset", std::nullopt, std::nullopt, 1},
        {"data that cannot be read", platform::PropertyListValue(platform::Data::fromString("?")),
         std::nullopt, 0},
        {"the chord", stored(chord), chord, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        changes = 0;
        quillary::testing::printedLines([&] {
            // Writes straight to the underlying preferences, past the model; running the main
            // executor's pending work delivers the change to the model.
            defaults->userDefaults()->set("activationShortcut", c.stored);
            platform::MainExecutor::shared().runPending();
        });
        EXPECT_EQ(model.shortcut(), c.shown);
        EXPECT_EQ(changes, c.announced);
        // The stored object is left exactly as written, so the model wrote nothing back, not even
        // after the unreadable data. That data shows as no shortcut and announces nothing, because
        // none was already shown.
        EXPECT_EQ(defaults->userDefaults()->object("activationShortcut"), c.stored);
    }
}

// --- about ---------------------------------------------------------------------------------------

TEST_F(WindowCoordinatorsTest, AboutReadsTheBundleAndShowsOneWindowUntilClosed) {
    const std::filesystem::path bundle =
        installMainBundle(platform::PropertyListValue(std::int64_t{7}));
    makeRoot();
    root->showAbout();
    auto about = std::static_pointer_cast<AboutCoordinator>(root->aboutCoordinator());
    ASSERT_TRUE(about);
    // The version line joins the bundle's version and build number.
    EXPECT_EQ(about->info().versionLine(), "v1.2 (34)");
    EXPECT_EQ(about->info().copyright, "");  // not text
    EXPECT_EQ(windowOf(*about).title(), "About Quillary");
    // The credit links to the README inside the bundle's Resources folder as a file URL.
    EXPECT_EQ(about->info().credit(),
              "Developed by [The Quillary authors (the Quillary project)](file://" +
                  (bundle / "Contents" / "Resources" / "README.md").string() + ")");
    EXPECT_TRUE(windowOf(*about).delegate());
    EXPECT_TRUE(registered(*about));
    // A click on the credit's link opens it on the desktop.
    ui->aboutLinkAction("https://example.org/credit");
    // The link is passed to the desktop opener as given.
    EXPECT_EQ(fake.opener->opened, std::vector<std::string>{"https://example.org/credit"});

    // As with settings, a second show reuses the coordinator and brings its window forward again.
    root->showAbout();
    EXPECT_EQ(root->aboutCoordinator(), about);
    EXPECT_EQ(windowOf(*about).orderFrontCount, 2);

    testing::printedLines([&] {
        windowOf(*about).close();
        mainQueue.runUntilIdle();
    });
    // Closing the window ends the coordinator and unregisters the window, and the policy goes back
    // to accessory.
    EXPECT_FALSE(root->aboutCoordinator());
    EXPECT_TRUE(root->activationController()->openWindows.empty());
    EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(WindowCoordinatorsTest, AboutWithoutReadmeCreditsWithoutLink) {
    // The bundle path points to nothing, so no info or README can be read.
    AboutInfo info = AboutInfo::fromBundle(platform::Bundle{.url = directory.path() / "none"});
    EXPECT_EQ(info.appName, "");
    // Missing version and build leave their fields empty in the line.
    EXPECT_EQ(info.versionLine(), "v ()");
    // With no README, the credit names the authors without a link.
    EXPECT_EQ(info.credit(), "Developed by The Quillary authors (the Quillary project)");
}

}  // namespace
}  // namespace quillary
