/*
 * Checks the defaults a stack configuration takes from a model URL alone, and which SQL settings
 * end up in the persistent store options dictionary.
 */
#include "Corvalo/CoreDataStackConfiguration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvalo {
namespace {

using platform::PropertyListDictionary;

TEST(CoreDataStackConfiguration, DefaultsOfAModelURL) {
    const auto url = platform::URL::fileURL("/models/Notes.momd");
    CoreDataStackConfiguration configuration(url);
    EXPECT_EQ(configuration.modelURL, url);
    // By default the store is SQL with no SQL configuration of its own, both kinds of context use
    // the error merge policy, and the main context merges changes automatically.
    EXPECT_TRUE(configuration.storeOption.isSql());
    EXPECT_EQ(configuration.storeOption.sqlConfiguration(), std::nullopt);
    EXPECT_EQ(configuration.mainContextDefaultMergePolicy, platform::MergePolicyType::error);
    EXPECT_EQ(configuration.newBackgroundContextDefaultMergePolicy,
              platform::MergePolicyType::error);
    EXPECT_TRUE(configuration.mainContextAutomaticallyMergeChanges);
    EXPECT_TRUE(StoreOption::defaultOption().isSql());
    EXPECT_EQ(StoreOption::defaultOption().sqlConfiguration(), std::nullopt);
    EXPECT_TRUE(StoreOption::inMemory().isInMemory());
    EXPECT_FALSE(StoreOption::inMemory().customProcedure());
}

TEST(CoreDataStackConfiguration, StoreOptionsHoldExactlyThePresentSettings) {
    const PropertyListDictionary pragmas{{"journal_mode", "DELETE"}, {"cache_size", 200}};
    struct Case {
        const char* name;
        std::function<void(SQLConfiguration&)> change;
        std::optional<PropertyListDictionary> expected;
    };
    const std::vector<Case> cases{
        {"unchanged", [](SQLConfiguration&) {}, std::nullopt},
        {"location settings only",
         [](SQLConfiguration& c) { c.modelConfiguration = "OnlyTags"; }, std::nullopt},
        {"read-only false", [](SQLConfiguration& c) { c.readOnly = false; },
         PropertyListDictionary{{"NSReadOnlyPersistentStoreOption", false}}},
        {"all four",
         [&](SQLConfiguration& c) {
             c.readOnly = true;
             c.pragmas = pragmas;
             c.analyze = false;
             c.vacuum = true;
         },
         PropertyListDictionary{{"NSReadOnlyPersistentStoreOption", true},
                                {"NSSQLitePragmasOption", pragmas},
                                {"NSSQLiteAnalyzeOption", false},
                                {"NSSQLiteManualVacuumOption", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // with applies the case's change to the configuration before its options are read.
        auto configuration =
            SQLConfiguration(platform::URL::fileURL("/data/Notes.sqlite")).with(c.change);
        EXPECT_EQ(configuration.storeOptions(), c.expected);
    }
}

}  // namespace
}  // namespace corvalo
