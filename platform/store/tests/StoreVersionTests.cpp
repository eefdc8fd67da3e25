// One store file through the versions of its program's model, on real files: an older version
// opening what a newer one wrote, two releases and configurations sharing one file at once,
// entities moving between configurations or coming back, a file opened for the other
// configuration, and a coordinator whose store another one changed.

#include <cmath>
#include <latch>
#include <set>
#include <thread>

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
using storetest::removeStore;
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

// Two releases of a program on one store at once. The first has Note(title, rank); the second
// adds one attribute to Note between them.
Entities firstNotes() {
    return {{"Note",
             "Note",
             {{"title", AttributeType::string, false, {}},
              {"rank", AttributeType::integer32, true, std::int64_t{0}}}}};
}

Entities secondNotes(const AttributeDescription& added) {
    Entities entities = firstNotes();
    auto& attributes = entityNamed(entities, "Note").attributes;
    attributes.insert(attributes.begin() + 1, added);
    return entities;
}

// Inserts a note with the title through the container; `added`, when given, is set to `value`.
void insertNote(PersistentContainer& container, const std::string& title,
                const std::string& added = {}, const AttributeValue& value = {}) {
    auto context = container.newBackgroundContext();
    context->performAndWait([&] {
        auto note = context->insertNewObject("Note");
        note->setValue("title", title);
        if (!added.empty()) note->setValue(added, value);
        context->save();
    });
}

// Every note as "title=value of the attribute" (its rank when none is named), by title.
std::map<std::string, AttributeValue> notesWith(PersistentContainer& container,
                                                const std::string& attribute) {
    auto context = container.newBackgroundContext();
    return context->performAndWait([&] {
        std::map<std::string, AttributeValue> notes;
        for (const auto& note : context->fetch(FetchRequest("Note"))) {
            notes[note->get<std::string>("title").value_or("")] = note->value(attribute);
        }
        return notes;
    });
}

PropertyListDictionary readOnlyOptions() {
    auto options = migrationOptions();
    options.set(std::string(readOnlyPersistentStoreOption), true);
    return options;
}

// Whichever release made the store, both keep it open and save, one after the other, and a
// reader of the first release reads it alongside: a release that only lacks what the store holds
// writes nothing to it, and the other's saves go on. What the second release added is empty in
// the notes the first one writes unless it has a default, which they read as, whichever release
// made the store; a required attribute without one asks for a value when the second release
// saves such a note.
TEST_F(StoreVersions, TwoReleasesKeepOneStoreOpenAndBothSave) {
    const struct {
        const char* what;
        AttributeDescription added;
        AttributeValue value;      // what the second release sets
        AttributeValue readEmpty;  // what it reads in the first release's notes
    } cases[] = {
        {"an optional attribute before rank",
         {"body", AttributeType::string, true, {}},
         std::string("text"),
         AttributeValue()},
        {"an optional attribute with a default",
         {"mood", AttributeType::string, true, std::string("calm")},
         std::string("glad"),
         std::string("calm")},
        {"a required attribute with a default",
         {"stars", AttributeType::integer16, false, std::int64_t{3}},
         std::int64_t{5},
         std::int64_t{3}},
        {"a required attribute without a default",
         {"code", AttributeType::string, false, {}},
         std::string("C"),
         AttributeValue()},
    };
    const auto first = modelOf(firstNotes());
    for (const auto& c : cases) {
        const auto second = modelOf(secondNotes(c.added));
        const std::string& added = c.added.name;
        for (const bool secondMakesIt : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (secondMakesIt ? ", second release first" : ", first release first"));
            removeStore(file);
            std::unique_ptr<PersistentContainer> older;
            std::unique_ptr<PersistentContainer> newer;
            if (secondMakesIt) {
                newer = openContainer(second, file);
                insertNote(*newer, "new 0", added, c.value);
                older = openContainer(first, file);
            } else {
                older = openContainer(first, file);
                insertNote(*older, "old 0");
                newer = openContainer(second, file);
            }
            const auto reader = openContainer(first, file, readOnlyOptions());
            for (int round = 1; round <= 2; ++round) {
                ASSERT_NO_THROW(insertNote(*older, "old " + std::to_string(round)));
                ASSERT_NO_THROW(insertNote(*newer, "new " + std::to_string(round), added, c.value));
            }
            const auto titles = [](const std::map<std::string, AttributeValue>& notes) {
                std::vector<std::string> titles;
                for (const auto& [title, value] : notes) titles.push_back(title);
                return titles;
            };
            const std::vector<std::string> all =
                secondMakesIt
                    ? std::vector<std::string>{"new 0", "new 1", "new 2", "old 1", "old 2"}
                    : std::vector<std::string>{"new 1", "new 2", "old 0", "old 1", "old 2"};
            EXPECT_EQ(titles(notesWith(*older, "rank")), all);
            EXPECT_EQ(titles(notesWith(*reader, "rank")), all);
            for (const auto& [title, value] : notesWith(*newer, added)) {
                SCOPED_TRACE(title);
                EXPECT_EQ(value, title.starts_with("new") ? c.value : c.readEmpty);
            }

            // The second release changes a note the first one wrote.
            auto context = newer->newBackgroundContext();
            context->performAndWait([&] {
                FetchRequest request("Note");
                request.predicate = [](const ManagedObject& object) {
                    return object.get<std::string>("title") == "old 1";
                };
                auto note = context->fetch(request).at(0);
                note->setValue("rank", std::int64_t{9});
                if (isNil(c.readEmpty) && !c.added.isOptional) {
                    try {
                        context->save();
                        ADD_FAILURE() << "no error";
                    } catch (const StoreError& error) {
                        EXPECT_EQ(error.code(), StoreError::validationMissingValue);
                        EXPECT_EQ(
                            error.description().find("Note." + added + " is a required value"), 0u)
                            << error.description();
                    }
                    note->setValue(added, c.value);
                }
                context->save();
            });
            EXPECT_EQ(notesWith(*older, "rank")["old 1"], AttributeValue(std::int64_t{9}));
            older.reset();
            newer.reset();
        }
    }
}

// Opened while nothing else holds it, a release that only lacks what the store holds leaves the
// file as it is, with the options to migrate or read-only, and so does the release that has it.
TEST_F(StoreVersions, AReleaseThatOnlyLacksWhatTheStoreHoldsWritesNothing) {
    const auto first = modelOf(firstNotes());
    const auto second =
        modelOf(secondNotes({"stars", AttributeType::integer16, false, std::int64_t{3}}));
    {
        auto older = openContainer(first, file);
        insertNote(*older, "old");
        insertNote(*openContainer(second, file), "new", "stars", std::int64_t{5});
    }
    const std::string schema = sqlRows(file, "SELECT value FROM _metadata WHERE key = 'schema'");
    EXPECT_EQ(schema, "E:Note;A:title:string:r;A:rank:integer32:o;A:stars:integer16:r;\n");
    const std::string before = checksum(file);
    for (int round = 0; round < 2; ++round) {
        openContainer(first, file);
        EXPECT_EQ(checksum(file), before);
        openContainer(first, file, readOnlyOptions());
        EXPECT_EQ(checksum(file), before);
        openContainer(second, file);
        EXPECT_EQ(checksum(file), before);
    }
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
                      " for configuration Local: it holds none of its entities, and was made for "
                      "configuration Shared of the model; the store was left as it was",
                  "Cannot open the store at " + local.string() +
                      " for configuration Shared: it holds none of its entities, and was made for "
                      "configuration Local of the model; the store was left as it was"}));
    EXPECT_EQ(checksum(local), localBefore);
    EXPECT_EQ(checksum(shared), sharedBefore);
    EXPECT_EQ(sqlRows(local, "SELECT title FROM Note"), "a\n");
    EXPECT_EQ(sqlRows(shared, "SELECT name FROM Tag"), "work\n");
    EXPECT_EQ(openBoth(local, shared).second, (std::vector<std::string>{"", ""}));
    // The model's default configuration shares an entity with the store's: it opens it (a next
    // version that dropped the configurations), and finds its rows.
    auto container = openContainer(model, local);
    EXPECT_EQ(storetest::notesOf(*container, "").size(), 1u);
}

// Stores written before the configuration was recorded hold their UUID, entities, schema and
// fingerprint only: they open as they did, and a migration does not record the configuration
// that made it (which configurations sharing the file could not tell).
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
    EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM _metadata WHERE key = 'configuration'"), "0\n");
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

// A coordinator goes on saving after another migrated its store, as the migration only added
// to it; once the store's record no longer holds its entities as they were (changed from
// outside), it writes nothing and says to open the store again.
TEST_F(StoreVersions, ASaveAfterAnotherCoordinatorChangedTheStoreGoesOnWhileTheStoreServesIt) {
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
        context->save();
    });
    EXPECT_EQ(sqlRows(file, "SELECT title, priority FROM Note ORDER BY _pk"), "a|4\nb|4\nlate|4\n");

    // Another program turns Note.score into a string, consistently: the column made again as
    // text, and the store's record of its tables as a store made with the string holds it.
    Entities asString = baseEntities();
    for (auto& attribute : entityNamed(asString, "Note").attributes) {
        if (attribute.name == "score") attribute.type = AttributeType::string;
    }
    entityNamed(asString, "Note").attributes.push_back(entityNamed(next, "Note").attributes.back());
    const auto reference = directory.path() / "Reference.sqlite";
    openContainer(modelOf(asString), reference);
    const auto schemaOf = [](const std::filesystem::path& store) {
        return sqlRows(store, "SELECT value FROM _metadata WHERE key = 'schema'");
    };
    std::string expected = schemaOf(file);
    expected.replace(expected.find("A:score:double"), 14, "A:score:string");
    ASSERT_EQ(schemaOf(reference), expected);
    ASSERT_EQ(sqlRows(file, "ATTACH '" + reference.string() +
                                "' AS reference; UPDATE _metadata SET value = (SELECT value FROM "
                                "reference._metadata AS made WHERE made.key = _metadata.key) "
                                "WHERE key IN ('modelFingerprint', 'schema'); ALTER TABLE Note "
                                "DROP COLUMN score; ALTER TABLE Note ADD COLUMN score TEXT"),
              "");
    context->performAndWait([&] {
        context->insertNewObject("Note")->setValue("title", std::string("later"));
        try {
            context->save();
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::incompatibleModel);
            EXPECT_EQ(error.description(),
                      "Cannot save to the store at " + file.string() +
                          ": it was changed since it was opened, and its tables no longer "
                          "hold this model's entities as they were; open the store again");
        }
        EXPECT_TRUE(context->hasChanges());
    });
    context.reset();
    container.reset();
    EXPECT_EQ(sqlRows(file, "SELECT title, typeof(score) FROM Note ORDER BY _pk"),
              "a|null\nb|null\nlate|null\n");
    // The change was whole: a program with the string opens the store as it is.
    const std::string changed = checksum(file);
    openContainer(modelOf(asString), file);
    EXPECT_EQ(checksum(file), changed);
}

// Configurations A and B of one model share Note, and a file with the default configuration.
// Whichever of them made the store, and whichever migrates it first, each opens it (at once) and
// finds every row of its entities.
TEST_F(StoreVersions, ConfigurationsSharingAStoreEachFindTheirRowsAfterAnotherMigrated) {
    auto entitiesOf = [](bool extra) {
        Entities entities{{"Note", "Note", {{"title", AttributeType::string, true, {}}}},
                          {"Tag", "Tag", {{"title", AttributeType::string, true, {}}}},
                          {"Photo", "Photo", {{"title", AttributeType::string, true, {}}}}};
        if (extra) {
            entityNamed(entities, "Note")
                .attributes.push_back({"extra", AttributeType::string, true, {}});
        }
        return entities;
    };
    const Configurations configurations{{"A", {"Note", "Tag"}}, {"B", {"Note", "Photo"}}};
    const auto first = modelOf(entitiesOf(false), configurations);
    const auto second = modelOf(entitiesOf(true), configurations);
    auto open = [&](const std::shared_ptr<const ManagedObjectModel>& model,
                    const std::optional<std::string>& configuration) {
        auto container = std::make_unique<PersistentContainer>("Notes", model);
        auto& description = container->persistentStoreDescriptions().front();
        description.url = file;
        description.configuration = configuration;
        std::exception_ptr failure;
        container->loadPersistentStores([&](const auto&, std::exception_ptr e) { failure = e; });
        if (failure) std::rethrow_exception(failure);
        return container;
    };
    auto entitiesIn = [&](const std::optional<std::string>& configuration) {
        return configuration ? configurations.at(*configuration)
                             : std::vector<std::string>{"Note", "Tag", "Photo"};
    };
    // Saves one object titled `label` of each of the configuration's entities.
    auto save = [&](PersistentContainer& container, const std::optional<std::string>& configuration,
                    const std::string& label) {
        auto context = container.newBackgroundContext();
        context->performAndWait([&] {
            for (const auto& entity : entitiesIn(configuration)) {
                context->insertNewObject(entity)->setValue("title", label);
            }
            context->save();
        });
    };
    auto titles = [](PersistentContainer& container, const std::string& entity) {
        auto context = container.newBackgroundContext();
        return context->performAndWait([&] {
            std::set<std::string> found;
            for (const auto& object : context->fetch(FetchRequest(entity))) {
                found.insert(object->get<std::string>("title").value_or(""));
            }
            return found;
        });
    };
    const struct {
        const char* what;
        std::optional<std::string> maker;
        bool recorded;
    } cases[] = {
        {"made by the default configuration", std::nullopt, true},
        {"made before configurations were recorded", std::nullopt, false},
        {"made by configuration A", "A", true},
        {"made by configuration B", "B", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeStore(file);
        save(*open(first, c.maker), c.maker, "made");
        if (!c.recorded) {
            ASSERT_EQ(sqlRows(file, "DELETE FROM _metadata WHERE key = 'configuration'"), "");
        }
        std::map<std::string, std::set<std::string>> expected;
        for (const auto& entity : entitiesIn(c.maker)) expected[entity].insert("made");
        // The next release migrates it as configuration A first, the others open it after.
        const struct {
            const char* label;
            std::shared_ptr<const ManagedObjectModel> model;
            std::optional<std::string> configuration;
        } openers[] = {
            {"second A", second, "A"},
            {"first default", first, std::nullopt},
            {"second B", second, "B"},
            {"first B", first, "B"},
            {"second default", second, std::nullopt},
            {"first A", first, "A"},
        };
        std::vector<std::unique_ptr<PersistentContainer>> containers;
        for (const auto& opener : openers) {
            SCOPED_TRACE(opener.label);
            ASSERT_NO_THROW(containers.push_back(open(opener.model, opener.configuration)));
        }
        for (std::size_t index = 0; index < containers.size(); ++index) {
            SCOPED_TRACE(openers[index].label);
            ASSERT_NO_THROW(
                save(*containers[index], openers[index].configuration, openers[index].label));
            for (const auto& entity : entitiesIn(openers[index].configuration)) {
                expected[entity].insert(openers[index].label);
            }
        }
        for (std::size_t index = 0; index < containers.size(); ++index) {
            SCOPED_TRACE(openers[index].label);
            for (const auto& entity : entitiesIn(openers[index].configuration)) {
                EXPECT_EQ(titles(*containers[index], entity), expected[entity]) << entity;
            }
        }
    }
}

// Two programs opening one new file at once each take it for new until one of them has created
// the store: the other opens the store it made, with its UUID, and adds what its configuration
// lacks.
TEST_F(StoreVersions, OpenersOfOneNewFileAtOnceBothOpenOneStore) {
    const Configurations configurations{{"A", {"Note", "Tag"}}, {"B", {"Note", "Photo"}}};
    const auto model = modelOf({{"Note", "Note", {{"title", AttributeType::string, true, {}}}},
                                {"Tag", "Tag", {{"title", AttributeType::string, true, {}}}},
                                {"Photo", "Photo", {{"title", AttributeType::string, true, {}}}}},
                               configurations);
    const struct {
        const char* what;
        std::optional<std::string> first, second;
    } cases[] = {
        {"configurations sharing an entity", "A", "B"},
        {"one configuration twice", std::nullopt, std::nullopt},
    };
    int round = 0;
    for (const auto& c : cases) {
        for (int repeat = 0; repeat < 20; ++repeat, ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(repeat));
            const auto location = directory.path() / ("New" + std::to_string(round) + ".sqlite");
            std::latch start(2);
            std::string errors[2];
            std::string identifiers[2];
            auto open = [&](int index, const std::optional<std::string>& configuration) {
                start.arrive_and_wait();
                try {
                    PersistentStoreCoordinator coordinator(model);
                    identifiers[index] = coordinator
                                             .addPersistentStore(sqliteStoreType, configuration,
                                                                 location, migrationOptions())
                                             ->identifier();
                } catch (const StoreError& error) {
                    errors[index] = error.description();
                }
            };
            std::thread other(open, 1, c.second);
            open(0, c.first);
            other.join();
            EXPECT_EQ(errors[0], "");
            EXPECT_EQ(errors[1], "");
            const std::string stored =
                sqlRows(location, "SELECT value FROM _metadata WHERE key = 'storeUUID'");
            EXPECT_EQ(identifiers[0] + "\n", stored);
            EXPECT_EQ(identifiers[1] + "\n", stored);
            EXPECT_EQ(sqlRows(location,
                              "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                              "LIKE 'sqlite%' "
                              "ORDER BY name"),
                      "Note\nPhoto\nTag\n_metadata\n");
        }
    }
}

// An entity a release removed and a later one adds again: its rows are the entity's rows. An
// attribute of the same name and type is the same attribute, with its values; one added again as
// another type would read the stored values as other values (an integer's as text), and is
// refused as any changed type is, with the file as it was.
TEST_F(StoreVersions, AnEntityAddedAgainHasItsRowsAndNoValueReadAsAnotherType) {
    auto withFolder = [](std::vector<AttributeDescription> attributes) {
        Entities entities = baseEntities();
        entities.push_back({"Folder", "Folder", std::move(attributes)});
        return entities;
    };
    const auto first = modelOf(withFolder({{"label", AttributeType::string, true, {}},
                                           {"colour", AttributeType::integer32, true, {}}}));
    {
        auto container = openContainer(first, file);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            auto folder = context->insertNewObject("Folder");
            folder->setValue("label", std::string("inbox"));
            folder->setValue("colour", std::int64_t{7});
            context->save();
        });
    }
    storetest::insertNotes(*openContainer(modelOf(baseEntities()), file)->newBackgroundContext(),
                           {"c"});
    const std::string before = checksum(file);
    try {
        openContainer(modelOf(withFolder({{"label", AttributeType::string, true, {}},
                                          {"colour", AttributeType::string, true, {}}})),
                      file);
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::incompatibleModel);
        EXPECT_NE(error.description().find("Folder.colour changed type from integer32 to string"),
                  std::string::npos)
            << error.description();
    }
    EXPECT_EQ(checksum(file), before);

    auto folders = [](PersistentContainer& container, const std::string& attribute) {
        auto context = container.newBackgroundContext();
        return context->performAndWait([&] {
            std::map<std::string, AttributeValue> found;
            for (const auto& folder : context->fetch(FetchRequest("Folder"))) {
                found[folder->get<std::string>("label").value_or("")] = folder->value(attribute);
            }
            return found;
        });
    };
    {
        auto third = openContainer(modelOf(withFolder({{"label", AttributeType::string, true, {}},
                                                       {"icon", AttributeType::string, true, {}}})),
                                   file);
        EXPECT_EQ(folders(*third, "icon"),
                  (std::map<std::string, AttributeValue>{{"inbox", AttributeValue()}}));
        auto context = third->newBackgroundContext();
        context->performAndWait([&] {
            auto folder = context->insertNewObject("Folder");
            folder->setValue("label", std::string("new"));
            folder->setValue("icon", std::string("star"));
            context->save();
        });
    }
    EXPECT_EQ(folders(*openContainer(first, file), "colour"),
              (std::map<std::string, AttributeValue>{{"inbox", std::int64_t{7}},
                                                     {"new", AttributeValue()}}));
}

}  // namespace
}  // namespace platform
