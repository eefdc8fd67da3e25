#include <gtest/gtest.h>

#include <fstream>

#include "PanelFixture.h"
#include "Quillary/AppDelegate.h"
#include "Quillary/Preferences.h"
#include "Quillary/fake/FakeUserInterface.h"

namespace quillary {
namespace {

using Lines = std::vector<std::string>;
using Paths = std::vector<std::filesystem::path>;

class AppDelegateTest : public testing::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        launchViewer();
        fake.userDirectories = std::make_shared<platform::FakeUserDirectories>(directory.path());
        delegate =
            std::make_unique<AppDelegate>(makeRootWith(std::make_shared<FakeUserInterface>()));
    }

    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, WillFinishLaunchingAppliesThePolicyThenTracesIt) {
    const Lines lines = testing::printedLines([&] { delegate->applicationWillFinishLaunching(); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[Activation] launched with policy .accessory");
    EXPECT_EQ(fake.activation->activationPolicy(), platform::ActivationPolicy::accessory);
}

TEST_F(AppDelegateTest, RevealsTheApplicationFolders) {
    const std::filesystem::path library = directory.path() / "Library";
    delegate->openApplicationSupportDirectory();
    EXPECT_EQ(fake.opener->revealed, std::vector<Paths>{{library / "Application Support"}});

    // The preferences file once there is one, the directory that holds it before.
    delegate->showApplicationPreferences();
    std::ofstream(library / "com.tessaly.wendor.Quillary.plist") << "x";
    delegate->showApplicationPreferences();
    EXPECT_EQ(fake.opener->revealed,
              (std::vector<Paths>{{library / "Application Support"},
                                  {library},
                                  {library / "com.tessaly.wendor.Quillary.plist"}}));

    // A directory that cannot be had reveals nothing.
    fake.userDirectories->failure =
        std::make_exception_ptr(platform::NSError("NSCocoaErrorDomain", 4));
    delegate->openApplicationSupportDirectory();
    delegate->showApplicationPreferences();
    EXPECT_EQ(fake.opener->revealed.size(), 3u);
}

// A second start of the program reaches the first as a reopen: once launched, it shows the
// panel at the pointer, whatever window it showed at launch.
TEST_F(AppDelegateTest, AReopenShowsThePanelAtThePointerOnceLaunched) {
    defaults->setValue(true, preferences::needsShowingInstructions());
    const auto panel = delegate->rootCoordinator()->mainWindowController()->window();
    fake.events->setLocation({400, 300});
    delegate->applicationShouldHandleReopen();
    EXPECT_FALSE(panel->isVisible()) << "before the launch has finished";

    delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(panel->isVisible()) << "the onboarding shows, not the panel";
    delegate->applicationShouldHandleReopen();
    ASSERT_TRUE(panel->isVisible());
    const platform::CGRect frame = panel->frame();
    EXPECT_EQ(frame.origin.x + frame.size.width / 2, 400);
    EXPECT_EQ(frame.origin.y + frame.size.height / 2, 300);
    EXPECT_EQ(panel->alphaValue(), 1.0);
    EXPECT_EQ(delegate->rootCoordinator()->monitors().pointerMonitors().size(), 2u);
}

}  // namespace
}  // namespace quillary
