#include <gtest/gtest.h>

#include "Fixture.h"
#include "Quillary/AppsMonitor.h"
#include "Quillary/Preferences.h"

namespace quillary {
namespace {

using Grouping = AppsMonitor::AppGrouping;
using platform::FakeApplicationDescription;
using platform::PropertyListDictionary;
using Identifiers = preferences::BundleIdentifiers;

class AppsMonitorTest : public testing::ServicesTest {
protected:
    // An ordinary application directly in /Applications.
    std::shared_ptr<platform::FakeRunningApplication> launch(pid_t pid,
                                                             const std::string& identifier,
                                                             std::optional<std::string> name,
                                                             std::string location = "",
                                                             PropertyListDictionary info = {}) {
        if (location.empty()) location = "/Applications/" + name.value_or(identifier) + ".app";
        return fake
            .launch(FakeApplicationDescription{.pid = pid,
                                               .bundleIdentifier = identifier,
                                               .localizedName = std::move(name),
                                               .bundleURL = location},
                    std::move(info))
            .application;
    }
    std::shared_ptr<AppsMonitor> makeMonitor() {
        return AppsMonitor::make(fake.workspace, fake.bundles, desktop, defaults);
    }
    std::vector<std::string> names(Grouping grouping) const {
        std::vector<std::string> result;
        const auto& apps = monitor->runningApps();
        if (auto it = apps.find(grouping); it != apps.end()) {
            for (const auto& app : it->second)
                result.push_back(app->bundleIdentifier().value_or("?"));
        }
        return result;
    }
    Identifiers favorites() { return defaults->getValue(preferences::favoriteApps()); }
    Identifiers hidden() { return defaults->getValue(preferences::hiddenApps()); }

    std::shared_ptr<AppsMonitor> monitor;
};

TEST_F(AppsMonitorTest, Eligibility) {
    struct Case {
        std::optional<std::string> location;
        std::optional<PropertyListDictionary> info;
        bool trackable;
    };
    const PropertyListDictionary plain{{"CFBundleName", "X"}};
    const std::vector<Case> cases{
        {"/System/Library/CoreServices/Finder.app", std::nullopt, true},
        {"/Applications/Finder.app", PropertyListDictionary{{"LSUIElement", true}}, false},
        {"/Applications/Finder.app", plain, true},
        {"/Applications/Editor.app", plain, true},
        {"/Applications/Editor.app/", plain, true},
        {"/Applications/Utilities/Terminal.app", plain, false},
        {"/System/Applications/Mail.app", plain, false},
        {"/home/user/Applications/Mine.app", plain, false},
        {"/Applications/Agent.app", PropertyListDictionary{{"LSUIElement", true}}, false},
        {"/Applications/Daemon.app", PropertyListDictionary{{"LSBackgroundOnly", true}}, false},
        {"/Applications/Odd.app", PropertyListDictionary{{"LSUIElement", "YES"}}, true},
        {"/Applications/Quiet.app", PropertyListDictionary{{"LSUIElement", false}}, true},
        {"/Applications/Unreadable.app", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    monitor = makeMonitor();
    pid_t pid = 100;
    for (const auto& c : cases) {
        if (c.location && c.info) {
            fake.bundles->add(platform::Bundle{.url = *c.location, .infoDictionary = c.info});
        }
        platform::FakeRunningApplication app(FakeApplicationDescription{
            .pid = ++pid, .bundleIdentifier = "com.example.x", .bundleURL = c.location});
        EXPECT_EQ(monitor->isTrackable(app), c.trackable) << c.location.value_or("none");
    }
}

TEST_F(AppsMonitorTest, GroupsAndSortsTheEligibleApplications) {
    defaults->setValue(Identifiers{"com.example.fav", "com.example.both"},
                       preferences::favoriteApps());
    defaults->setValue(Identifiers{"com.example.hid", "com.example.both"},
                       preferences::hiddenApps());
    launch(1, "com.example.apple", "apple");
    launch(2, "com.example.zoo", "Zoo");
    launch(3, "com.example.nameless", std::nullopt, "/Applications/Beta.app");
    launch(4, "com.example.fav", "Fav");
    launch(5, "com.example.hid", "Hid");
    launch(6, "com.example.both", "Both");
    launch(7, "com.example.agent", "Agent", "", PropertyListDictionary{{"LSUIElement", true}});
    fake.launch(
        FakeApplicationDescription{
            .pid = 8, .localizedName = "Anonymous", .bundleURL = "/Applications/Anonymous.app"},
        PropertyListDictionary{});

    monitor = makeMonitor();
    // As a reader orders them, case ignored; a nameless one by its bundle's file name.
    EXPECT_EQ(
        names(Grouping::track),
        (std::vector<std::string>{"com.example.apple", "com.example.nameless", "com.example.zoo"}));
    EXPECT_EQ(names(Grouping::favorite),
              (std::vector<std::string>{"com.example.both", "com.example.fav"}));
    EXPECT_EQ(names(Grouping::hidden), std::vector<std::string>{"com.example.hid"});
    EXPECT_EQ(names(Grouping::noTrack), std::vector<std::string>{"?"});
    EXPECT_EQ(monitor->grouping(*fake.workspace->runningApplication(7)), Grouping::noTrack);
}

// Names in lower case among capitalised ones, accented ones, and two that differ only in
// case, in both groups of the menu, as the scan finds them, as they launch and as the user
// moves them.
TEST_F(AppsMonitorTest, SortsNamesAsAReaderDoesInEachGroup) {
    defaults->setValue(Identifiers{"org.xeyes", "org.firefox", "org.featherpad"},
                       preferences::favoriteApps());
    launch(1, "org.xfce.terminal", "Xfce Terminal");
    launch(2, "org.xeyes", "xeyes");
    launch(3, "org.gedit", "gedit");
    launch(4, "org.gimp", "GIMP");
    launch(5, "org.firefox", "Firefox ESR");
    launch(6, "org.emacs", "emacs");
    launch(7, "org.featherpad", "featherpad");
    launch(8, "org.editor", "\u00C9diteur");
    launch(9, "org.gimp.second", "gimp");
    monitor = makeMonitor();
    EXPECT_EQ(names(Grouping::favorite),
              (std::vector<std::string>{"org.featherpad", "org.firefox", "org.xeyes"}));
    // Equal but for case: in the order the workspace lists them.
    EXPECT_EQ(names(Grouping::track),
              (std::vector<std::string>{"org.editor", "org.emacs", "org.gedit", "org.gimp",
                                        "org.gimp.second", "org.xfce.terminal"}));

    launch(10, "org.abiword", "abiword");
    launch(11, "org.zathura", "zathura");
    EXPECT_EQ(names(Grouping::track),
              (std::vector<std::string>{"org.abiword", "org.editor", "org.emacs", "org.gedit",
                                        "org.gimp", "org.gimp.second", "org.xfce.terminal",
                                        "org.zathura"}));
    monitor->setGrouping("org.gedit", Grouping::favorite);
    EXPECT_EQ(names(Grouping::favorite), (std::vector<std::string>{"org.featherpad", "org.firefox",
                                                                   "org.gedit", "org.xeyes"}));
    EXPECT_TRUE(AppsMonitor::displayOrder(*fake.workspace->runningApplication(3),
                                          *fake.workspace->runningApplication(1)));
    EXPECT_FALSE(AppsMonitor::displayOrder(*fake.workspace->runningApplication(9),
                                           *fake.workspace->runningApplication(4)));
}

TEST_F(AppsMonitorTest, RescansAnnounceOnlyChanges) {
    launch(1, "com.example.zoo", "Zoo");
    monitor = makeMonitor();
    int announced = 0;
    auto observation = monitor->observeRunningApps([&] { ++announced; });
    monitor->refreshRunningApps();
    monitor->refreshRunningApps();
    EXPECT_EQ(announced, 0);
    defaults->setValue(Identifiers{"com.example.zoo"}, preferences::favoriteApps());
    monitor->refreshRunningApps();
    monitor->refreshRunningApps();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(names(Grouping::favorite), std::vector<std::string>{"com.example.zoo"});
}

TEST_F(AppsMonitorTest, FollowsLaunchesAndTerminations) {
    launch(1, "com.example.zoo", "Zoo");
    monitor = makeMonitor();
    auto apple = launch(2, "com.example.apple", "apple");
    auto mango = launch(3, "com.example.mango", "Mango");
    EXPECT_EQ(
        names(Grouping::track),
        (std::vector<std::string>{"com.example.apple", "com.example.mango", "com.example.zoo"}));

    // An application reported again is not listed twice.
    fake.workspace->announceLaunch(apple);
    EXPECT_EQ(names(Grouping::track).size(), 3u);

    auto element = monitor->appElement(mango);
    ASSERT_TRUE(element);
    EXPECT_EQ(monitor->appElement(mango), element);
    EXPECT_EQ(monitor->appElementCache().size(), 1u);

    fake.terminate(3);
    fake.terminate(2);
    fake.terminate(1);
    EXPECT_TRUE(monitor->runningApps().contains(Grouping::track));
    EXPECT_TRUE(names(Grouping::track).empty());
    EXPECT_TRUE(monitor->appElementCache().empty());
    EXPECT_FALSE(monitor->appElement(mango));
    EXPECT_TRUE(monitor->appElementCache().empty());
}

TEST_F(AppsMonitorTest, GroupingChoicesUpdateListsAndPreferences) {
    defaults->setValue(Identifiers{"com.example.zoo"}, preferences::hiddenApps());
    launch(1, "com.example.zoo", "Zoo");
    launch(2, "com.example.apple", "apple");
    launch(3, "com.example.mango", "Mango");
    defaults->setValue(Identifiers{"com.example.apple"}, preferences::favoriteApps());
    monitor = makeMonitor();
    ASSERT_EQ(names(Grouping::hidden), std::vector<std::string>{"com.example.zoo"});

    // Favourite: out of the hidden set and list, into the favourites in display order.
    monitor->setGrouping("com.example.zoo", Grouping::favorite);
    EXPECT_EQ(favorites(), (Identifiers{"com.example.apple", "com.example.zoo"}));
    EXPECT_EQ(hidden(), Identifiers{});
    EXPECT_EQ(names(Grouping::favorite),
              (std::vector<std::string>{"com.example.apple", "com.example.zoo"}));
    EXPECT_TRUE(names(Grouping::hidden).empty());

    monitor->setGrouping("com.example.mango", Grouping::hidden);
    EXPECT_EQ(hidden(), Identifiers{"com.example.mango"});
    EXPECT_EQ(names(Grouping::hidden), std::vector<std::string>{"com.example.mango"});
    EXPECT_TRUE(names(Grouping::track).empty());

    // Not tracked: out of the lists, preferences untouched.
    monitor->setGrouping("com.example.zoo", Grouping::noTrack);
    EXPECT_EQ(names(Grouping::favorite), std::vector<std::string>{"com.example.apple"});
    EXPECT_EQ(favorites(), (Identifiers{"com.example.apple", "com.example.zoo"}));
    EXPECT_TRUE(names(Grouping::noTrack).empty());

    // Not running: only the preferences change.
    defaults->setValue(Identifiers{"com.example.gone", "com.example.mango"},
                       preferences::hiddenApps());
    defaults->setValue(Identifiers{"com.example.gone", "com.example.apple"},
                       preferences::favoriteApps());
    monitor->setGrouping("com.example.gone", Grouping::track);
    EXPECT_EQ(favorites(), Identifiers{"com.example.apple"});
    EXPECT_EQ(hidden(), Identifiers{"com.example.mango"});
    EXPECT_TRUE(names(Grouping::track).empty());
}

TEST_F(AppsMonitorTest, StopsFollowingTheWorkspaceWhenGone) {
    monitor = makeMonitor();
    EXPECT_EQ(monitor->observableCancellables().size(), 2u);
    EXPECT_EQ(fake.workspace->launchObserverCount(), 1u);
    monitor.reset();
    EXPECT_EQ(fake.workspace->launchObserverCount(), 0u);
    EXPECT_EQ(fake.workspace->terminationObserverCount(), 0u);
}

}  // namespace
}  // namespace quillary
