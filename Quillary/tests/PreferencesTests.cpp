#include <gtest/gtest.h>

#include "Fixture.h"
#include "Quillary/Preferences.h"
#include "Quillary/SelfCodable.h"
#include "platform/formats/PropertyListSerialization.h"

namespace quillary {
namespace {

using platform::PropertyListValue;
namespace flag = platform::ModifierFlag;

class PreferencesTest : public testing::ServicesTest {
protected:
    std::optional<PropertyListValue> stored(const std::string& key) {
        return defaults->userDefaults()->object(key);
    }
};

TEST_F(PreferencesTest, DefaultShortcutIsInstalledOnlyWhenNoneIsStored) {
    preferences::installDefaultShortcut(*defaults);
    EXPECT_EQ(defaults->getValue(preferences::activationShortcut()), SelfCodable(65535, 917504));

    // The stored data holds only the two integers of a modifier-only chord.
    auto data = stored("activationShortcut");
    ASSERT_TRUE(data && data->data());
    auto plist = platform::parsePropertyList(*data->data());
    ASSERT_TRUE(plist.dictionary());
    EXPECT_EQ(plist.dictionary()->keys(), (std::vector<std::string>{"keyCode", "modifierFlags"}));

    const SelfCodable own(40, flag::command, "k", "k");
    defaults->setValue(own, preferences::activationShortcut());
    preferences::installDefaultShortcut(*defaults);
    EXPECT_EQ(defaults->getValue(preferences::activationShortcut()), own);
}

TEST_F(PreferencesTest, UnreadableShortcutReadsAsAbsent) {
    // Missing modifier flags fail the whole decode.
    platform::PropertyListDictionary partial;
    partial.set("keyCode", std::int64_t{40});
    defaults->userDefaults()->set(
        "activationShortcut",
        PropertyListValue(platform::serializePropertyList(PropertyListValue(partial))));
    auto lines = testing::printedLines(
        [&] { EXPECT_EQ(defaults->getValue(preferences::activationShortcut()), std::nullopt); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Error converting stored data for key: ")) << lines[0];
}

TEST_F(PreferencesTest, ShortcutValuesCompareFieldByFieldAndTextsCanonically) {
    const SelfCodable composed(14, flag::option, "\u00E9", "e");
    const SelfCodable decomposed(14, flag::option, "e\u0301", "e");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hashValue(), decomposed.hashValue());
    EXPECT_NE(SelfCodable(14, flag::option, "x", "e"), composed);
    EXPECT_NE(SelfCodable(14, flag::option, std::nullopt, "e"), composed);
    EXPECT_NE(SelfCodable(14, flag::option | 0x100, "\u00E9", "e"), composed);
    EXPECT_EQ(SelfCodable(0xFFFF, 0xE0000), SelfCodable(0xFFFF, 0xE0000));

    // Through the recorder's shortcut only the four modifier flags survive.
    EXPECT_EQ(SelfCodable(SelfCodable(14, flag::option | flag::capsLock, "x", "x").makeShortcut()),
              SelfCodable(14, flag::option, "x", "x"));
}

TEST_F(PreferencesTest, IdentifierSetsPoliciesAndDefaults) {
    defaults->userDefaults()->set("tessaly.wendor.favoriteApps",
                                  PropertyListValue(platform::PropertyListArray{"a", "a", "b"}));
    auto favorites = defaults->getValue(preferences::favoriteApps());
    EXPECT_EQ(favorites, (preferences::BundleIdentifiers{"a", "b"}));
    defaults->setValue(favorites, preferences::favoriteApps());
    EXPECT_EQ(stored("tessaly.wendor.favoriteApps")->array()->size(), 2u);

    EXPECT_EQ(defaults->getValue(preferences::hiddenApps()), preferences::BundleIdentifiers{});
    EXPECT_EQ(defaults->getValue(preferences::activationPolicy()),
              platform::ActivationPolicy::accessory);
    defaults->userDefaults()->set("tessaly.wendor.activationPolicy", PropertyListValue(7));
    EXPECT_EQ(static_cast<int>(defaults->getValue(preferences::activationPolicy())), 7);
    EXPECT_TRUE(defaults->getValue(preferences::needsShowingInstructions()));
    EXPECT_EQ(defaults->getValue(preferences::releaseChannel()), "default");
}

}  // namespace
}  // namespace quillary
