// One store file through the versions of its program's model, on real files: an older version
// opening what a newer one wrote, entities moving between configurations, a file opened for the
// other configuration, and a coordinator whose store another one migrated.

#include <cmath>

#include <gtest/gtest.h>

#include "MigrationTestSupport.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"

namespace platform {
namespace {

using storetest::baseEntities;
using storetest::checksum;
using storetest::Entities;
using storetest::entityNamed;
using storetest::migrationOptions;
using storetest::modelOf;
using storetest::openContainer;
using storetest::removeAttribute;
using storetest::sqlRows;
using storetest::writeFirstVersion;
using testing::TemporaryDirectory;

using Configurations = std::map<std::string, std::vector<std::string>>;

// The next version of the notes model: Note gains priority (required, default 3, a column
// default), due (required, default -0, which no column default keeps, so existing rows are
// updated) and colour, and an entity Folder comes.
Entities secondVersion() {
    Entities entities = baseEntities();
    auto& note = entityNamed(entities, "Note").attributes;
    note.push_back({"priority", AttributeType::integer64, false, std::int64_t{3}});
    note.push_back({"due", AttributeType::date, false, Date(-0.0)});
    note.push_back({"colour", AttributeType::string, true, {}});
    entities.push_back({"Folder", "Folder", {{"label", AttributeType::string, false, {}}}});
    return entities;
}

// Every note as "title|priority|colour" (empty for nil), by title, read through a context.
std::string notesRead(PersistentContainer& container) {
    auto context = container.newBackgroundContext();
    return context->performAndWait([&] {
        FetchRequest request("Note");
        request.sortDescriptors = std::vector<SortDescriptor>{{"title", true}};
        std::string text;
        for (const auto& note : context->fetch(request)) {
            text += note->get<std::string>("title").value_or("") + "|" +
                    std::to_string(note->get<std::int64_t>("priority").value_or(-1)) + "|" +
                    note->get<std::string>("colour").value_or("") + "\n";
        }
        return text;
    });
}

class StoreVersions : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path file = directory.path() / "Notes.sqlite";
};

TEST_F(StoreVersions, AnOlderModelKeepsWhatANewerOneAddedAndTheNewerFindsItAgain) {
    writeFirstVersion(file);
    const auto first = modelOf(baseEntities());
    const auto second = modelOf(secondVersion());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            // The next version migrates the store (or finds what it added again) and saves
            // values into its additions.
            auto container = openContainer(second, file);
            auto context = container->newBackgroundContext();
            context->performAndWait([&] {
                for (const auto& note : context->fetch(FetchRequest("Note"))) {
                    // What the earlier version wrote without knowing them took their defaults.
                    const auto due = note->get<Date>("due");
                    EXPECT_TRUE(due && due->timeIntervalSinceReferenceDate() == 0.0 &&
                                std::signbit(due->timeIntervalSinceReferenceDate()));
                    const auto title = note->get<std::string>("title").value_or("");
                    if (title == "a") note->setValue("colour", std::string("red"));
                    if (title == "b") note->setValue("priority", std::int64_t{7 + round});
                }
                auto folder = context->insertNewObject("Folder");
                folder->setValue("label", "inbox " + std::to_string(round));
                context->save();
            });
            EXPECT_EQ(notesRead(*container),
                      round == 0 ? "a|3|red\nb|7|\n" : "a|3|red\nb|8|\nolder 0|3|\n");
        }
        {
            // A user goes back to the previous release: its container opens the store with its
            // default options, and nothing it does not know is touched.
            auto container = openContainer(first, file);
            auto context = container->newBackgroundContext();
            context->performAndWait([&] {
                EXPECT_EQ(context->fetch(FetchRequest("Note")).size(), 2u + round);
                auto note = context->insertNewObject("Note");
                note->setValue("title", "older " + std::to_string(round));
                context->save();
            });
        }
        const std::string afterOlder = checksum(file);
        // Opened again by the older version, the store has nothing left to change.
        openContainer(first, file);
        EXPECT_EQ(checksum(file), afterOlder);
        EXPECT_EQ(sqlRows(file, "SELECT colour FROM Note WHERE title = 'a'"), "red\n");
        EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM Folder"), std::to_string(round + 1) + "\n");
    }
    // Back on the next version, every value is there, and the notes the older version added
    // take its defaults.
    auto container = openContainer(second, file);
    EXPECT_EQ(notesRead(*container), "a|3|red\nb|8|\nolder 0|3|\nolder 1|3|\n");
    auto context = container->newBackgroundContext();
    context->performAndWait([&] {
        std::vector<std::string> labels;
        for (const auto& folder : context->fetch(FetchRequest("Folder"))) {
            labels.push_back(folder->get<std::string>("label").value_or(""));
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"inbox 0", "inbox 1"}));
        for (const auto& note : context->fetch(FetchRequest("Note"))) {
            const auto due = note->get<Date>("due");
            EXPECT_TRUE(due && std::signbit(due->timeIntervalSinceReferenceDate()));
        }
    });
}

// A version of the model without an attribute cannot tell whether it is the older one (the
// attribute is a newer version's) or the newer one (it removed the attribute): the column stays,
// and a version that has the attribute again finds its values.
TEST_F(StoreVersions, AnAttributeRemovedInANextVersionStaysInTheFile) {
    writeFirstVersion(file);
    Entities removed = baseEntities();
    removeAttribute(removed, "Note", "score");
    {
        auto container = openContainer(modelOf(removed), file);
        storetest::insertNotes(*container->newBackgroundContext(), {"c"});
    }
    EXPECT_EQ(sqlRows(file, "SELECT title, score FROM Note ORDER BY _pk"), "a|1.25\nb|\nc|\n");
    auto container = openContainer(modelOf(baseEntities()), file);
    auto notes = storetest::notesOf(*container, "score");
    EXPECT_EQ(notes["a"].second, AttributeValue(1.25));
}

// A newer version's attribute that is required without a default: an older version leaves it
// empty in the notes it adds, and the newer one opens the store only while no note lacks it.
TEST_F(StoreVersions, ARequiredAttributeAnOlderVersionLeftEmptyIsNamed) {
    Entities withCode = baseEntities();
    entityNamed(withCode, "Note").attributes.push_back({"code", AttributeType::string, false, {}});
    const auto newer = modelOf(withCode);
    {
        auto container = openContainer(newer, file);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            auto note = context->insertNewObject("Note");
            note->setValue("title", std::string("a"));
            note->setValue("code", std::string("A1"));
            context->save();
        });
    }
    openContainer(modelOf(baseEntities()), file);
    EXPECT_NO_THROW(openContainer(newer, file));
    storetest::insertNotes(*openContainer(modelOf(baseEntities()), file)->newBackgroundContext(),
                           {"b"});
    const std::string before = checksum(file);
    try {
        openContainer(newer, file);
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::incompatibleModel);
        EXPECT_EQ(error.description(),
                  "Cannot migrate the store at " + file.string() +
                      " to the model automatically: Note.code was made required without a "
                      "default and stored objects have no value for it; the store was left as it "
                      "was");
    }
    EXPECT_EQ(checksum(file), before);
    EXPECT_EQ(sqlRows(file, "SELECT title, code FROM Note ORDER BY _pk"), "a|A1\nb|\n");
}

TEST_F(StoreVersions, AStoreOpenedForAnotherConfigurationIsRefusedUntouched) {
    const Configurations configurations{{"Local", {"Note"}}, {"Shared", {"Tag"}}};
    const auto model = modelOf(baseEntities(), configurations);
    const auto local = directory.path() / "Local.sqlite";
    const auto shared = directory.path() / "Shared.sqlite";
    auto openBoth = [&](const std::filesystem::path& localURL,
                        const std::filesystem::path& sharedURL) {
        auto container = std::make_unique<PersistentContainer>("Notes", model);
        auto& descriptions = container->persistentStoreDescriptions();
        descriptions[0].configuration = "Local";
        descriptions[0].url = localURL;
        descriptions.push_back(descriptions[0]);
        descriptions[1].configuration = "Shared";
        descriptions[1].url = sharedURL;
        std::vector<std::string> errors;
        container->loadPersistentStores([&](const auto&, std::exception_ptr error) {
            try {
                if (error) std::rethrow_exception(error);
                errors.push_back("");
            } catch (const StoreError& failure) {
                EXPECT_EQ(failure.code(), StoreError::incompatibleModel);
                errors.push_back(failure.description());
            }
        });
        return std::pair{std::move(container), errors};
    };
    {
        auto [container, errors] = openBoth(local, shared);
        ASSERT_EQ(errors, (std::vector<std::string>{"", ""}));
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            context->insertNewObject("Note")->setValue("title", std::string("a"));
            context->insertNewObject("Tag")->setValue("name", std::string("work"));
            context->save();
        });
    }
    const std::string localBefore = checksum(local);
    const std::string sharedBefore = checksum(shared);
    // Two descriptions' locations swapped.
    EXPECT_EQ(openBoth(shared, local).second,
              (std::vector<std::string>{
                  "Cannot open the store at " + shared.string() +
                      " for configuration Local: it holds the entities of configuration Shared "
                      "of the model; the store was left as it was",
                  "Cannot open the store at " + local.string() +
                      " for configuration Shared: it holds the entities of configuration Local "
                      "of the model; the store was left as it was"}));
    // The model's default configuration is another one too.
    try {
        PersistentStoreCoordinator coordinator(model);
        coordinator.addPersistentStore(sqliteStoreType, std::nullopt, local, migrationOptions());
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        EXPECT_NE(error.description().find("for the model's default configuration: it holds the "
                                           "entities of configuration Local"),
                  std::string::npos)
            << error.description();
    }
    EXPECT_EQ(checksum(local), localBefore);
    EXPECT_EQ(checksum(shared), sharedBefore);
    EXPECT_EQ(sqlRows(local, "SELECT title FROM Note"), "a\n");
    EXPECT_EQ(sqlRows(shared, "SELECT name FROM Tag"), "work\n");
    EXPECT_EQ(openBoth(local, shared).second, (std::vector<std::string>{"", ""}));
}

// Stores written before the configuration was recorded hold their UUID, entities, schema and
// fingerprint only: they open as they did, and record their configuration when next migrated.
TEST_F(StoreVersions, AStoreThatRecordedNoConfigurationOpensAsBefore) {
    const Configurations configurations{{"Local", {"Note"}}, {"Shared", {"Tag"}}};
    {
        PersistentStoreCoordinator coordinator(modelOf(baseEntities(), configurations));
        coordinator.addPersistentStore(sqliteStoreType, std::string("Local"), file);
    }
    ASSERT_EQ(sqlRows(file, "DELETE FROM _metadata WHERE key = 'configuration'"), "");
    ASSERT_EQ(sqlRows(file, "SELECT key FROM _metadata ORDER BY key"),
              "entities\nmodelFingerprint\nschema\nstoreUUID\n");
    const std::string before = checksum(file);
    {
        PersistentStoreCoordinator coordinator(modelOf(baseEntities(), configurations));
        EXPECT_NO_THROW(
            coordinator.addPersistentStore(sqliteStoreType, std::string("Local"), file));
    }
    EXPECT_EQ(checksum(file), before);
    Entities next = baseEntities();
    entityNamed(next, "Note").attributes.push_back({"subtitle", AttributeType::string, true, {}});
    PersistentStoreCoordinator coordinator(modelOf(next, configurations));
    EXPECT_NO_THROW(coordinator.addPersistentStore(sqliteStoreType, std::string("Local"), file,
                                                   migrationOptions()));
    EXPECT_EQ(sqlRows(file, "SELECT value FROM _metadata WHERE key = 'configuration'"), "Local\n");
}

// Moving rows from one store file to another takes a mapping no lightweight migration infers;
// the entity's rows stay where they are, for a version of the model that has it there.
TEST_F(StoreVersions, AnEntityMovedToAnotherConfigurationKeepsItsRows) {
    Entities entities = baseEntities();
    entities.push_back({"Folder", "Folder", {{"label", AttributeType::string, true, {}}}});
    const auto first = modelOf(entities, {{"Local", {"Note", "Folder"}}, {"Shared", {"Tag"}}});
    const auto second = modelOf(entities, {{"Local", {"Note"}}, {"Shared", {"Tag", "Folder"}}});
    const auto local = directory.path() / "Local.sqlite";
    const auto shared = directory.path() / "Shared.sqlite";
    auto open = [&](const std::shared_ptr<const ManagedObjectModel>& model) {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        coordinator->addPersistentStore(sqliteStoreType, std::string("Local"), local,
                                        migrationOptions());
        coordinator->addPersistentStore(sqliteStoreType, std::string("Shared"), shared,
                                        migrationOptions());
        return ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::privateQueue,
                                          coordinator);
    };
    auto folders = [](ManagedObjectContext& context) {
        return context.performAndWait([&] {
            std::vector<std::string> labels;
            for (const auto& folder : context.fetch(FetchRequest("Folder"))) {
                labels.push_back(folder->get<std::string>("label").value_or(""));
            }
            return labels;
        });
    };
    {
        auto context = open(first);
        context->performAndWait([&] {
            context->insertNewObject("Folder")->setValue("label", std::string("inbox"));
            context->save();
        });
    }
    {
        auto context = open(second);
        EXPECT_EQ(folders(*context), std::vector<std::string>{});
        context->performAndWait([&] {
            context->insertNewObject("Folder")->setValue("label", std::string("shared"));
            context->save();
        });
    }
    EXPECT_EQ(sqlRows(local, "SELECT label FROM Folder"), "inbox\n");
    EXPECT_EQ(folders(*open(first)), std::vector<std::string>{"inbox"});
    EXPECT_EQ(folders(*open(second)), std::vector<std::string>{"shared"});
}

TEST_F(StoreVersions, ASaveAfterAnotherCoordinatorMigratedTheStoreSaysToOpenItAgain) {
    writeFirstVersion(file);
    auto container = openContainer(modelOf(baseEntities()), file);
    auto context = container->newBackgroundContext();
    Entities next = baseEntities();
    removeAttribute(next, "Note", "created");
    entityNamed(next, "Note")
        .attributes.push_back({"priority", AttributeType::integer64, false, std::int64_t{4}});
    openContainer(modelOf(next), file);
    context->performAndWait([&] {
        context->insertNewObject("Note")->setValue("title", std::string("late"));
        try {
            context->save();
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::incompatibleModel);
            EXPECT_EQ(error.description(),
                      "Cannot save to the store at " + file.string() +
                          ": it was changed to another version of the model since it was "
                          "opened; open the store again");
        }
        EXPECT_TRUE(context->hasChanges());
    });
    // Opened again, the store takes the save.
    auto again = openContainer(modelOf(baseEntities()), file)->newBackgroundContext();
    again->performAndWait([&] {
        again->insertNewObject("Note")->setValue("title", std::string("late"));
        again->save();
    });
    EXPECT_EQ(sqlRows(file, "SELECT title, priority FROM Note ORDER BY _pk"), "a|4\nb|4\nlate|4\n");
}

}  // namespace
}  // namespace platform
