/*
 * Tests how preferences are stored and read through the fixture's `defaults` manager: the default
 * activation shortcut, settings stored with the wrong type or as data that does not decode, how
 * shortcut values compare, and the defaults and rules of the identifier sets. Writes and typed
 * reads go through preference keys. The raw stored property-list objects are checked apart from
 * those reads, so each test can see both what the typed read returns and what actually sits in the
 * store. The damaged-setting test builds a fresh store over its own folder for each case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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
    // Reads the raw stored object without the typed decode, so tests can check what a write
    // actually put in the store.
    std::optional<PropertyListValue> stored(const std::string& key) {
        return defaults->userDefaults()->object(key);
    }
};

TEST_F(PreferencesTest, DefaultShortcutIsInstalledOnlyWhenNoneIsStored) {
    // With nothing stored, installing writes the default modifier-only chord.
    preferences::installDefaultShortcut(*defaults);
    EXPECT_EQ(defaults->getValue(preferences::activationShortcut()), SelfCodable(65535, 917504));

    // The stored data holds only the two integers of a modifier-only chord.
    auto data = stored("activationShortcut");
    ASSERT_TRUE(data && data->data());
    auto plist = platform::parsePropertyList(*data->data());
    ASSERT_TRUE(plist.dictionary());
    // No text fields were stored, so the dictionary holds exactly these two keys.
    EXPECT_EQ(plist.dictionary()->keys(), (std::vector<std::string>{"keyCode", "modifierFlags"}));

    const SelfCodable own(40, flag::command, "k", "k");
    defaults->setValue(own, preferences::activationShortcut());
    // A second install, made after a value is already stored, must leave that value in place.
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
    // Captures the console lines the read prints: a conversion error first, then the notice naming
    // the key.
    auto lines = testing::printedLines(
        [&] { EXPECT_EQ(defaults->getValue(preferences::activationShortcut()), std::nullopt); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("Error converting stored data for key: ")) << lines[0];
    EXPECT_NE(lines[1].find("\"activationShortcut\" cannot be read"), std::string::npos)
        << lines[1];
}

// A setting of the wrong type, or data that does not decode, reads as unset and is named on the
// console with the copy that keeps it; the next write, of any setting, makes that copy first,
// and the other settings stay.
TEST_F(PreferencesTest, AnUnreadableSettingIsKeptBesideTheFileBeforeItIsWritten) {
    platform::PropertyListDictionary partialShortcut;
    partialShortcut.set("keyCode", std::int64_t{40});
    const auto undecodable =
        PropertyListValue(platform::serializePropertyList(PropertyListValue(partialShortcut)));
    struct Case {
        std::string key;
        PropertyListValue stored;
        std::function<void(corvalo::DefaultsManager&)> read;
    };
    // Each case stores one bad value: a number or a mixed array for an identifier list,
    // undecodable data or a string for the shortcut, a string for a flag and a number for a
    // string. Each read must fall back to that key's default.
    const Case cases[] = {
        {"tessaly.wendor.favoriteApps", PropertyListValue(42),
         [](auto& store) { EXPECT_TRUE(store.getValue(preferences::favoriteApps()).empty()); }},
        {"tessaly.wendor.hiddenApps", PropertyListValue(platform::PropertyListArray{"a", 7}),
         [](auto& store) { EXPECT_TRUE(store.getValue(preferences::hiddenApps()).empty()); }},
        {"activationShortcut", undecodable,
         [](auto& store) {
             EXPECT_EQ(store.getValue(preferences::activationShortcut()), std::nullopt);
         }},
        {"activationShortcut", PropertyListValue("\u2303\u2325\u21E7"),
         [](auto& store) {
             EXPECT_EQ(store.getValue(preferences::activationShortcut()), std::nullopt);
         }},
        {"needsShowingInstructions", PropertyListValue("no"),
         [](auto& store) { EXPECT_TRUE(store.getValue(preferences::needsShowingInstructions())); }},
        {"tessaly.wendor.releaseChannel", PropertyListValue(1),
         [](auto& store) { EXPECT_EQ(store.getValue(preferences::releaseChannel()), "default"); }},
    };
    // A numbered folder for each case keeps one case's files apart from the next's.
    int round = 0;
    for (const Case& c : cases) {
        const auto folder = directory.path() / std::to_string(++round);
        std::filesystem::create_directories(folder);
        const auto file = folder / "domain.plist";
        const platform::Data original = platform::serializePropertyList(
            platform::PropertyListDictionary{{c.key, c.stored}, {"other", "kept"}});
        platform::testing::writeFile(file, std::string(original.begin(), original.end()));
        // An earlier copy of another damage is there already.
        platform::testing::writeFile(folder / "domain.plist.damaged", "earlier");
        auto store =
            corvalo::DefaultsManager::create(std::make_shared<platform::UserDefaults>(folder, "domain"));

        const auto lines = testing::printedLines([&] { c.read(*store); });
        ASSERT_FALSE(lines.empty()) << c.key;
        EXPECT_NE(lines.back().find("\"" + c.key + "\" cannot be read"), std::string::npos)
            << c.key << ": " << lines.back();
        EXPECT_NE(lines.back().find("will be kept as domain.plist.damaged-2 "), std::string::npos)
            << c.key << ": " << lines.back();

        // Writing an unrelated setting is what triggers the copy. The copy must hold the original
        // file byte for byte, and the earlier copy must stay untouched.
        store->setValue(preferences::BundleIdentifiers{"org.example"}, preferences::favoriteApps());
        EXPECT_EQ(platform::testing::readFile(folder / "domain.plist.damaged-2"),
                  std::string(original.begin(), original.end()))
            << c.key;
        EXPECT_EQ(platform::testing::readFile(folder / "domain.plist.damaged"), "earlier") << c.key;
        // The write keeps settings that were readable.
        EXPECT_EQ(store->userDefaults()->object("other"), PropertyListValue("kept")) << c.key;
    }
}

TEST_F(PreferencesTest, ShortcutValuesCompareFieldByFieldAndTextsCanonically) {
    const SelfCodable composed(14, flag::option, "\u00E9", "e");
    const SelfCodable decomposed(14, flag::option, "e\u0301", "e");
    // A composed é and its decomposed form compare equal and hash alike, so texts are compared
    // canonically.
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hashValue(), decomposed.hashValue());
    EXPECT_NE(SelfCodable(14, flag::option, "x", "e"), composed);
    // A missing text differs from a present one even when the other fields match.
    EXPECT_NE(SelfCodable(14, flag::option, std::nullopt, "e"), composed);
    // One extra flag bit is enough to make two values unequal.
    EXPECT_NE(SelfCodable(14, flag::option | 0x100, "\u00E9", "e"), composed);
    EXPECT_EQ(SelfCodable(0xFFFF, 0xE0000), SelfCodable(0xFFFF, 0xE0000));

    // Through the recorder's shortcut only the four modifier flags survive.
    EXPECT_EQ(SelfCodable(SelfCodable(14, flag::option | flag::capsLock, "x", "x").makeShortcut()),
              SelfCodable(14, flag::option, "x", "x"));
}

TEST_F(PreferencesTest, IdentifierSetsPoliciesAndDefaults) {
    defaults->userDefaults()->set("tessaly.wendor.favoriteApps",
                                  PropertyListValue(platform::PropertyListArray{"a", "a", "b"}));
    // The duplicate "a" collapses, so three stored entries read back as two, and writing them back
    // stores two.
    auto favorites = defaults->getValue(preferences::favoriteApps());
    EXPECT_EQ(favorites, (preferences::BundleIdentifiers{"a", "b"}));
    defaults->setValue(favorites, preferences::favoriteApps());
    EXPECT_EQ(stored("tessaly.wendor.favoriteApps")->array()->size(), 2u);

    EXPECT_EQ(defaults->getValue(preferences::hiddenApps()), preferences::BundleIdentifiers{});
    EXPECT_EQ(defaults->getValue(preferences::activationPolicy()),
              platform::ActivationPolicy::accessory);
    // A number outside the named policies is passed through as it is, not replaced by the default.
    defaults->userDefaults()->set("tessaly.wendor.activationPolicy", PropertyListValue(7));
    EXPECT_EQ(static_cast<int>(defaults->getValue(preferences::activationPolicy())), 7);
    // An unset flag reads as true, so instructions show until they are marked seen.
    EXPECT_TRUE(defaults->getValue(preferences::needsShowingInstructions()));
    EXPECT_EQ(defaults->getValue(preferences::releaseChannel()), "default");
}

}  // namespace
}  // namespace quillary
