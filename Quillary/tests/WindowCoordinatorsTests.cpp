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
#include "platform/tasks/Spawn.h"

namespace quillary {
namespace {

using platform::ActivationPolicy;
using platform::Shortcut;
namespace flag = platform::ModifierFlag;

// Records the page shown.
class RecordingPages final : public OnboardingPages {
public:
    std::vector<std::string> shown;
    std::weak_ptr<OnboardingCoordinator> okTarget;

    void showPermissionsPage(WindowController&,
                             std::shared_ptr<PermissionRequestViewModel>) override {
        shown.push_back("permissions");
    }
    void showInstructionsPage(WindowController&,
                              const std::optional<platform::Shortcut>& keyboardShortcut,
                              std::weak_ptr<OnboardingCoordinator> coordinator) override {
        shown.push_back("instructions " +
                        platform::ShortcutFormatter{}.string(keyboardShortcut).value_or("??"));
        okTarget = std::move(coordinator);
    }
};

class WindowCoordinatorsTest : public testing::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        launchViewer();
        fake.activation->setActivationPolicy(ActivationPolicy::accessory);
        ui->onboarding = [this](RootCoordinator& parent) {
            auto coordinator = std::make_shared<OnboardingCoordinator>(
                parent.shared_from_this(), parent.permissionViewModel(),
                parent.activationController(), parent.defaults(), pages, parent.mainExecutor());
            coordinator->setRootController(onboardingWindow);
            return coordinator;
        };
        ui->settings = [this](RootCoordinator& parent) {
            auto root = std::static_pointer_cast<RootCoordinator>(parent.shared_from_this());
            auto coordinator = std::make_shared<SettingsCoordinator>(
                root,
                std::make_shared<SettingsWindowViewModel>(parent.interactionController(),
                                                          parent.updateController(),
                                                          parent.defaults()),
                parent.activationController(), parent.appsMonitor(), root);
            coordinator->setRootController(std::make_shared<FakeWindowController>(
                std::make_shared<FakeWindow>("Settings")));
            ++settingsMade;
            return coordinator;
        };
        ui->about = [this](RootCoordinator& parent) {
            return AboutCoordinator::make(
                parent.activationController(), parent.shared_from_this(),
                AboutInfo::fromBundle(parent.desktop().bundles->mainBundle()),
                [](const AboutInfo& info) {
                    return std::make_shared<FakeWindowController>(
                        std::make_shared<FakeWindow>(info.windowTitle()));
                },
                parent.mainExecutor());
        };
    }
    void TearDown() override {
        // Children hold their parent until it drops them.
        if (root) root->childCoordinators.clear();
        PanelTest::TearDown();
    }
    std::shared_ptr<RootCoordinator> makeRoot() { return root = makeRootWith(ui); }
    FakeWindow& windowOf(const CoordinatorProtocol& coordinator) {
        return static_cast<FakeWindow&>(*coordinator.rootController()->window());
    }
    bool registered(const CoordinatorProtocol& coordinator) const {
        return root->activationController()->openWindows.contains(
            coordinator.rootController()->window().get());
    }

    std::shared_ptr<FakeUserInterface> ui = std::make_shared<FakeUserInterface>();
    std::shared_ptr<RecordingPages> pages = std::make_shared<RecordingPages>();
    std::shared_ptr<FakeWindowController> onboardingWindow =
        std::make_shared<FakeWindowController>(std::make_shared<FakeWindow>("Quillary"));
    std::shared_ptr<RootCoordinator> root;
    int settingsMade = 0;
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
        {false, true, chord, {"permissions"}},
        {false, false, chord, {"permissions"}},
        {true, true, chord, {"instructions ⌃⌥⇧"}},
        {true, true, std::nullopt, {"instructions ??"}},
        {true, true, Shortcut::fromKeyEquivalent("⌘k"), {"instructions ⌘K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.trusted << c.needsInstructions);
        fake.accessibility->setTrusted(c.trusted);
        defaults->setValue(c.needsInstructions, preferences::needsShowingInstructions());
        std::optional<SelfCodable> stored;
        if (c.stored) stored.emplace(*c.stored);
        defaults->setValue(stored, preferences::activationShortcut());
        pages->shown.clear();
        onboardingWindow->fakeWindow()->setVisible(false);

        makeRoot()->start();
        EXPECT_EQ(pages->shown, c.shown);
        ASSERT_EQ(root->childCoordinators.size(), 1u);
        EXPECT_TRUE(onboardingWindow->fakeWindow()->isVisible());
        EXPECT_TRUE(registered(*root->childCoordinators[0]));
        EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::regular);
        // The instructions are shown once, even if the application quits before "OK".
        EXPECT_EQ(defaults->getValue(preferences::needsShowingInstructions()),
                  c.needsInstructions && !c.trusted);
        root->childCoordinators.clear();
        root.reset();
    }
}

TEST_F(WindowCoordinatorsTest, OnboardingStartedWhenNothingIsDueShowsNothing) {
    defaults->setValue(false, preferences::needsShowingInstructions());
    makeRoot();
    auto onboarding = std::static_pointer_cast<OnboardingCoordinator>(ui->onboarding(*root));
    onboarding->start();
    EXPECT_TRUE(pages->shown.empty());
    EXPECT_EQ(onboardingWindow->fakeWindow()->orderFrontCount, 0);
    EXPECT_TRUE(root->activationController()->openWindows.empty());
}

TEST_F(WindowCoordinatorsTest, OkClosesTheInstructionsAndTheRootDropsTheOnboarding) {
    preferences::installDefaultShortcut(*defaults);
    makeRoot()->start();
    ASSERT_EQ(pages->shown, std::vector<std::string>{"instructions ⌃⌥⇧"});
    mainQueue.runUntilIdle();  // the activation after bringing it forward

    pages->okTarget.lock()->finishLater();
    const auto lines = testing::printedLines([&] { mainQueue.runUntilIdle(); });
    EXPECT_FALSE(onboardingWindow->fakeWindow()->isVisible());
    EXPECT_EQ(onboardingWindow->fakeWindow()->closeCount, 1);
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_TRUE(root->activationController()->openWindows.empty());
    EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[Activation] windowWillClose: Quillary",
                         "[Activation] setting policy .regular -> .accessory"}));
    EXPECT_TRUE(pages->okTarget.expired());
}

// --- settings ------------------------------------------------------------------------------------

TEST_F(WindowCoordinatorsTest, SettingsOpensOnceAndAnewAfterClosing) {
    makeRoot();
    root->showSettings();
    auto first = root->settingsCoordinator();
    ASSERT_TRUE(first);
    EXPECT_TRUE(windowOf(*first).isVisible());
    EXPECT_TRUE(registered(*first));
    EXPECT_TRUE(windowOf(*first).delegate());

    root->showSettings();
    EXPECT_EQ(root->settingsCoordinator(), first);
    EXPECT_EQ(settingsMade, 1);
    EXPECT_EQ(windowOf(*first).orderFrontCount, 2);

    // The user closes it: the delegate finishes the coordinator.
    testing::printedLines([&] {
        windowOf(*first).close();
        mainQueue.runUntilIdle();
    });
    EXPECT_FALSE(root->settingsCoordinator());
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_TRUE(root->activationController()->openWindows.empty());
    EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::accessory);

    root->showSettings();
    EXPECT_EQ(settingsMade, 2);
    EXPECT_NE(root->settingsCoordinator(), first);
}

TEST_F(WindowCoordinatorsTest, SettingsCommandsReachTheAppsMonitorAndTheDelegate) {
    const auto hidden = launchApp(10, "com.example.hidden", "Hidden");
    defaults->setValue(preferences::BundleIdentifiers{"com.example.hidden", "com.example.gone"},
                       preferences::hiddenApps());
    defaults->setValue(preferences::BundleIdentifiers{"com.example.hidden"},
                       preferences::favoriteApps());
    makeRoot()->showSettings();
    auto settings = std::static_pointer_cast<SettingsCoordinator>(root->settingsCoordinator());

    settings->unhideApp("com.example.hidden");
    EXPECT_EQ(defaults->getValue(preferences::hiddenApps()),
              preferences::BundleIdentifiers{"com.example.gone"});
    EXPECT_TRUE(defaults->getValue(preferences::favoriteApps()).empty());
    const auto& tracked = root->appsMonitor()->runningApps().at(AppsMonitor::AppGrouping::track);
    EXPECT_NE(std::find(tracked.begin(), tracked.end(), hidden.application), tracked.end());

    settings->checkForUpdates();
    EXPECT_EQ(fake.updater->checkCount, 1);
    // With the delegate gone, "Check Now" does nothing.
    SettingsCoordinator orphan(nullptr, settings->viewModel(), root->activationController(),
                               root->appsMonitor(), {});
    orphan.checkForUpdates();
    EXPECT_EQ(fake.updater->checkCount, 1);
}

TEST_F(WindowCoordinatorsTest, TheSettingsModelPersistsEveryShortcutItIsGiven) {
    makeRoot();
    const auto stored = [&] { return defaults->getValue(preferences::activationShortcut()); };
    // Stored with bits the recorder's shortcut drops: opening the window writes it back
    // without them.
    defaults->setValue(std::optional<SelfCodable>(SelfCodable(
                           platform::KeyCodes::none,
                           flag::control | flag::option | flag::shift | flag::capsLock)),
                       preferences::activationShortcut());
    SettingsWindowViewModel model(root->interactionController(), root->updateController(),
                                  defaults);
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
    model.setShortcut(std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(stored());
    EXPECT_FALSE(defaults->userDefaults()->object("activationShortcut"));

    // Nothing stored: a new model leaves it absent.
    SettingsWindowViewModel empty(root->interactionController(), root->updateController(),
                                  defaults);
    EXPECT_FALSE(empty.shortcut());
    EXPECT_FALSE(stored());

    model.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(fake.updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(model.automaticallyChecksForUpdates());
}

// --- about ---------------------------------------------------------------------------------------

TEST_F(WindowCoordinatorsTest, AboutReadsTheBundleAndShowsOneWindowUntilClosed) {
    const std::filesystem::path bundle = directory.path() / "Quillary.app";
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    platform::testing::writeFile(bundle / "Contents" / "Resources" / "README.md", "# Quillary\n");
    fake.bundles->setMainBundle(platform::Bundle{
        .url = bundle,
        .bundleIdentifier = "com.tessaly.wendor.Quillary",
        .infoDictionary = platform::PropertyListDictionary{
            {"CFBundleName", "Quillary"},
            {"CFBundleShortVersionString", "1.2"},
            {"CFBundleVersion", "34"},
            {"NSHumanReadableCopyright", platform::PropertyListValue(std::int64_t{7})}}});
    makeRoot();
    root->showAbout();
    auto about = std::static_pointer_cast<AboutCoordinator>(root->aboutCoordinator());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->info().versionLine(), "v1.2 (34)");
    EXPECT_EQ(about->info().copyright, "");  // not text
    EXPECT_EQ(windowOf(*about).title(), "About Quillary");
    EXPECT_EQ(about->info().credit(),
              "Developed by [The Quillary authors (the Quillary project)](file://" +
                  (bundle / "Contents" / "Resources" / "README.md").string() + ")");
    EXPECT_TRUE(windowOf(*about).delegate());
    EXPECT_TRUE(registered(*about));

    root->showAbout();
    EXPECT_EQ(root->aboutCoordinator(), about);
    EXPECT_EQ(windowOf(*about).orderFrontCount, 2);

    testing::printedLines([&] {
        windowOf(*about).close();
        mainQueue.runUntilIdle();
    });
    EXPECT_FALSE(root->aboutCoordinator());
    EXPECT_TRUE(root->activationController()->openWindows.empty());
    EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(WindowCoordinatorsTest, AboutWithoutReadmeCreditsWithoutLink) {
    AboutInfo info = AboutInfo::fromBundle(platform::Bundle{.url = directory.path() / "none"});
    EXPECT_EQ(info.appName, "");
    EXPECT_EQ(info.versionLine(), "v ()");
    EXPECT_EQ(info.credit(), "Developed by The Quillary authors (the Quillary project)");
}

}  // namespace
}  // namespace quillary
