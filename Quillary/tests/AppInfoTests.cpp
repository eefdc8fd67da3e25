#include <gtest/gtest.h>

#include "Fixture.h"
#include "Quillary/AppInfo.h"

namespace quillary {
namespace {

using platform::FakeApplicationDescription;
using platform::FakeRunningApplication;
using platform::Image;
using platform::PropertyListDictionary;

TEST(AppInfo, DisplayNameFallsBackThroughIdentifierAndBundleFileName) {
    struct Case {
        FakeApplicationDescription description;
        std::string name;
    };
    const std::vector<Case> cases{
        {{.bundleIdentifier = "com.example.zoo",
          .localizedName = "Zoo",
          .bundleURL = "/Applications/Zoo.app"},
         "Zoo"},
        {{.bundleIdentifier = "com.example.zoo", .bundleURL = "/Applications/Zoo.app"},
         "com.example.zoo"},
        {{.bundleURL = "/Applications/Zoo.app/"}, "Zoo.app"},
        {{}, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appDisplayName(FakeRunningApplication(c.description)), c.name);
    }
}

TEST(AppInfo, IconsInOrderOfPreference) {
    const auto fallbacks =
        std::vector<Image>{Image::symbol("circle"), Image::asset("StatusBarIcon")};
    EXPECT_EQ(appIcon(FakeRunningApplication({})), fallbacks);
    const auto own = Image::themeIcon("org.example.Editor");
    auto withIcon = appIcon(FakeRunningApplication({.icon = own}));
    ASSERT_EQ(withIcon.size(), 3u);
    EXPECT_EQ(withIcon.front(), own);
}

TEST(AppInfo, BundleNamePrefersTheLocalizedEntryAndWantsText) {
    platform::Bundle bundle{.url = "/Applications/Zoo.app",
                            .infoDictionary = PropertyListDictionary{{"CFBundleName", "Zoo"}}};
    EXPECT_EQ(bundleName(bundle), "Zoo");
    bundle.localizedInfoDictionary = PropertyListDictionary{{"CFBundleDisplayName", "Zoo!"}};
    EXPECT_EQ(bundleName(bundle), "Zoo");
    bundle.localizedInfoDictionary = PropertyListDictionary{{"CFBundleName", "Zoologie"}};
    EXPECT_EQ(bundleName(bundle), "Zoologie");
    bundle.localizedInfoDictionary = PropertyListDictionary{{"CFBundleName", 3}};
    EXPECT_EQ(bundleName(bundle), std::nullopt);
    EXPECT_EQ(bundleName(platform::Bundle{.url = "/x"}), std::nullopt);
}

}  // namespace
}  // namespace quillary
