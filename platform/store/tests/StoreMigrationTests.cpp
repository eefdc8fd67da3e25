/*
 * Tests opening a SQLite store with a model that differs from the one that wrote it. The tests
 * cover changes that migrate and keep every row, changes that are refused with the file
 * byte-for-byte unchanged, and error texts when migration options are missing. They also cover
 * stores scoped to one configuration, and older stores that kept only a fingerprint and no schema,
 * which migrate only where that fingerprint confirms their tables. Columns added from outside with
 * odd names, openers racing to migrate, and crash safety are tested too. For crash safety, the
 * test binary reruns itself as a child through a counting SQLite file system that kills it at a
 * chosen write, sync or truncation. Environment variables carry the store path and kill point to
 * the child, and the count the child prints after an unkilled run decides where later runs are
 * killed.
 */
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "MigrationTestSupport.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"

namespace platform {
namespace {

using storetest::checksum;
using storetest::openContainer;
using storetest::removeStore;
using testing::TemporaryDirectory;

using storetest::attributeNamed;
using storetest::baseEntities;
using storetest::Entities;
using storetest::entityNamed;
using storetest::lines;
using storetest::migrationOptions;
using storetest::modelOf;
using storetest::notesOf;
using storetest::removeAttribute;
using storetest::sqlRows;
using storetest::writeFirstVersion;

// Equal as stored: doubles and dates bit for bit, so that -0.0 is not +0.0.
bool sameBits(const AttributeValue& a, const AttributeValue& b) {
    // Gives the raw 64-bit pattern for doubles and dates, and nullopt for every other alternative,
    // which then falls back to variant equality. For example, -0.0 has its sign bit set while +0.0
    // is all zero bits, so they differ here although == calls them equal.
    auto bitsOf = [](const AttributeValue& value) -> std::optional<std::uint64_t> {
        if (const auto* number = std::get_if<double>(&value))
            return std::bit_cast<std::uint64_t>(*number);
        if (const auto* date = std::get_if<Date>(&value))
            return std::bit_cast<std::uint64_t>(date->timeIntervalSinceReferenceDate());
        return std::nullopt;
    };
    // Different alternatives never match, so an int64 7 is not a double 7.0. Checking this first
    // also means a double's bits are never compared with a date's.
    if (a.index() != b.index()) return false;
    if (auto bits = bitsOf(a)) return bits == bitsOf(b);
    // Strings, integers, UUIDs, data and empty values compare with the variant's own equality.
    return a == b;
}

// Each test gets its own temporary directory. Tests that need more than one store put further
// files beside Notes.sqlite in the same directory.
class StoreMigration : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    // Initialized from directory, so directory must stay declared above it to be constructed
    // first.
    std::filesystem::path file = directory.path() / "Notes.sqlite";
};

// For each case: one model change is applied to the base entities and the store written by
// writeFirstVersion is opened with it. The test checks that notes a and b survive, saves a new
// object, reopens without options to show nothing is left to migrate, and compares every column
// with a fresh store of the same model plus the columns the case expects kept.
TEST_F(StoreMigration, ChangesThatNeedNoMappingMigrateKeepingEveryRow) {
    const struct {
        const char* what;
        std::function<void(Entities&)> change;
        std::string entity;     // where a new object is saved
        std::string attribute;  // of the new object, and of note "b" after the migration
        // What note b reads for attribute after migration, compared bit for bit. An empty
        // AttributeValue means b has no value.
        AttributeValue bAfterMigration;
        // Saved on a new object, then read back after the store is reopened.
        AttributeValue newValue;
        // Columns the model lacks, which the store keeps: "table|column|type" lines.
        std::vector<std::string> kept = {};
    } cases[] = {
        {"an optional attribute added",
         [](Entities& e) {
             // Optional with no default, so existing notes read empty.
             entityNamed(e, "Note").attributes.push_back(
                 {"subtitle", AttributeType::string, true, {}});
         },
         "Note", "subtitle", AttributeValue(), std::string("sub")},
        {"a required attribute with a default added",
         [](Entities& e) {
             // Required with default 7: the migration must fill existing rows, so b reads 7, while
             // the new object saves -9.
             entityNamed(e, "Note").attributes.push_back(
                 {"priority", AttributeType::integer16, false, std::int64_t{7}});
         },
         "Note", "priority", std::int64_t{7}, std::int64_t{-9}},
        {"an optional date whose default is -0 added",
         [](Entities& e) {
             // The default is a negative zero, which sameBits tells apart from +0, so the
             // migration must store the sign as well.
             entityNamed(e, "Note").attributes.push_back(
                 {"due", AttributeType::date, true, Date(-0.0)});
         },
         "Note", "due", Date(-0.0), Date(1e9)},
        {"text with a default that quotes added",
         [](Entities& e) {
             // The default holds both quote kinds, a semicolon and a comment marker, and existing
             // rows must read it back as exactly this text.
             entityNamed(e, "Note").attributes.push_back(
                 {"label", AttributeType::string, false, std::string("it's \"x\"; --")});
         },
         "Note", "label", std::string("it's \"x\"; --"), std::string("other")},
        {"a double with a default added",
         [](Entities& e) {
             // 0.1 has no exact binary form and 5e-324 is the smallest subnormal double; both must
             // come back with the same bits.
             entityNamed(e, "Note").attributes.push_back(
                 {"weight", AttributeType::double_, false, 0.1});
         },
         "Note", "weight", 0.1, 5e-324},
        {"a date with a default added",
         [](Entities& e) {
             // A tiny negative date, kept bit for bit, as the default that fills existing rows.
             entityNamed(e, "Note").attributes.push_back(
                 {"seen", AttributeType::date, false, Date(-1e-300)});
         },
         "Note", "seen", Date(-1e-300), Date(2)},
        {"a UUID with a default added",
         [](Entities& e) {
             entityNamed(e, "Note").attributes.push_back(
                 {"token", AttributeType::uuid, false, UUID(UUID::Bytes{1, 2, 3})});
         },
         "Note", "token", UUID(UUID::Bytes{1, 2, 3}), UUID(UUID::Bytes{9})},
        {"binary data with a default added",
         [](Entities& e) {
             // The new object saves an empty Data, which must read back equal to an empty Data.
             entityNamed(e, "Note").attributes.push_back(
                 {"blob", AttributeType::binaryData, false, Data{0, 1, 2}});
         },
         "Note", "blob", Data{0, 1, 2}, Data{}},
        {"an attribute removed",
         [](Entities& e) { removeAttribute(e, "Note", "score"); },
         "Note",
         "created",
         AttributeValue(),
         Date(5),
         {"Note|score|REAL"}},
        {"an attribute made optional",
         [](Entities& e) { attributeNamed(e, "Note", "title").isOptional = true; }, "Note", "title",
         std::string("b"), std::string("new")},
        {"an attribute made required with a default",
         [](Entities& e) {
             // Required with a negative-zero default: b reads -0.0 after migration, bit for bit.
             auto& score = attributeNamed(e, "Note", "score");
             score.isOptional = false;
             score.defaultValue = -0.0;
         },
         "Note", "score", -0.0, 3.5},
        // Notes without a value read as empty, and their next save asks for one.
        {"an attribute made required without a default",
         [](Entities& e) { attributeNamed(e, "Note", "score").isOptional = false; }, "Note",
         "score", AttributeValue(), 2.5},
        {"a required attribute added without a default",
         [](Entities& e) {
             // Required with no default: existing rows read empty, like the case above it.
             entityNamed(e, "Note").attributes.push_back(
                 {"code", AttributeType::string, false, {}});
         },
         "Note", "code", AttributeValue(), std::string("C")},
        {"attributes in another order",
         [](Entities& e) {
             // Reversing the attribute order changes no column, so it must not count as a change
             // that needs migrating.
             auto& attributes = entityNamed(e, "Note").attributes;
             std::reverse(attributes.begin(), attributes.end());
         },
         "Note", "score", AttributeValue(), 4.5},
        {"an entity added",
         [](Entities& e) {
             // A new entity gets its own table. The new object is a Folder, so no title is set on
             // it.
             e.push_back({"Folder", "Folder", {{"label", AttributeType::string, true, {}}}});
         },
         "Folder", "label", AttributeValue(), std::string("inbox")},
        {"an entity removed",
         [](Entities& e) {
             // The dropped entity's table stays in the file with its three columns, which the case
             // lists as kept.
             std::erase_if(e, [](const auto& entity) { return entity.name == "Tag"; });
         },
         "Note",
         "score",
         AttributeValue(),
         6.5,
         {"Tag|_pk|INTEGER", "Tag|_version|INTEGER", "Tag|name|TEXT"}},
        {"several changes at once",
         [](Entities& e) {
             // The created column stays in the file, pinned fills existing notes with true,
             // Tag.name becomes required with a default, and Folder is an entity with no
             // attributes.
             removeAttribute(e, "Note", "created");
             entityNamed(e, "Note").attributes.push_back(
                 {"pinned", AttributeType::boolean, false, true});
             attributeNamed(e, "Tag", "name").isOptional = false;
             attributeNamed(e, "Tag", "name").defaultValue = std::string("untitled");
             e.push_back({"Folder", "Folder", {}});
         },
         "Note",
         "pinned",
         true,
         false,
         {"Note|created|REAL"}},
    };
    // Every case starts from a freshly written first-version store, so no case sees another's
    // migration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeStore(file);
        writeFirstVersion(file);
        Entities changed = baseEntities();
        c.change(changed);
        auto next = modelOf(changed);
        // Notes are asked for the case's attribute only when Note still has it and the case saves
        // a Note. Otherwise notesOf gets an empty name and only the first values are checked.
        const bool noteKeepsAttribute =
            next->entity("Note")->attributeIndex(c.attribute) && c.entity == "Note";
        {
            // The container's own description migrates.
            auto container = openContainer(next, file);
            // Keyed by title. The first value of the pair holds what the first version gave each
            // note, 0 for a and 1 for b.
            auto notes = notesOf(*container, noteKeepsAttribute ? c.attribute : "");
            ASSERT_EQ(notes.size(), 2u);
            EXPECT_EQ(notes["a"].first, AttributeValue(std::int64_t{0}));
            EXPECT_EQ(notes["b"].first, AttributeValue(std::int64_t{1}));
            if (noteKeepsAttribute) {
                EXPECT_TRUE(sameBits(notes["b"].second, c.bAfterMigration));
            }
            // Saving a new object shows the migrated table accepts a value for the new or changed
            // attribute.
            auto context = container->newBackgroundContext();
            context->performAndWait([&] {
                auto object = context->insertNewObject(c.entity);
                // Titles the new note "new", which the later fetch uses to find it among a and b.
                if (c.entity == "Note") object->setValue("title", std::string("new"));
                object->setValue(c.attribute, c.newValue);
                context->save();
            });
        }
        // Opened again: nothing left to migrate, with or without the options.
        PersistentStoreCoordinator coordinator(next);
        ASSERT_NO_THROW(coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file));
        auto container = openContainer(next, file);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            FetchRequest request(c.entity);
            std::vector<AttributeValue> values;
            for (const auto& object : context->fetch(request)) {
                // Skips notes a and b. For other entities every fetched object counts, so the one
                // saved object must be the only one.
                if (c.entity == "Note" && object->get<std::string>("title") != "new") continue;
                values.push_back(object->value(c.attribute));
            }
            ASSERT_EQ(values.size(), 1u);
            EXPECT_TRUE(sameBits(values[0], c.newValue));
        });
        // The tables are the model's, as a fresh store of it has them, and what it lacks.
        const auto freshFile = directory.path() / "Fresh.sqlite";
        removeStore(freshFile);
        openContainer(next, freshFile);
        const std::string columns =
            "SELECT m.name || '|' || p.name || '|' || p.type FROM sqlite_master m, "
            "pragma_table_info(m.name) p WHERE m.type = 'table'";
        std::set<std::string> expected;
        for (const auto& row : lines(sqlRows(freshFile, columns))) expected.insert(row);
        // Adds the columns the migrated store keeps although the model lacks them.
        expected.insert(c.kept.begin(), c.kept.end());
        const auto migrated = lines(sqlRows(file, columns));
        // Compared as sets, so the listing order does not matter, but any missing or extra column
        // fails.
        EXPECT_EQ(std::set<std::string>(migrated.begin(), migrated.end()), expected);
        // The rank column is in every expected set, so an empty or broken query cannot pass as a
        // match.
        EXPECT_TRUE(expected.contains("Note|rank|INTEGER"));
    }
}

// For each change, the open must fail as incompatibleModel. Its description must contain every
// named part and the file path, the checksum must be unchanged, and no non-empty write-ahead log
// may be left.
TEST_F(StoreMigration, ChangesThatCannotBeInferredAreRefusedNamingThemWithTheFileUntouched) {
    const struct {
        const char* what;
        std::function<void(Entities&)> change;
        std::vector<std::string> named;
    } cases[] = {
        {"an integer made text",
         [](Entities& e) {
             // An integer32 turned into a string with a default is still refused.
             attributeNamed(e, "Note", "rank").type = AttributeType::string;
             attributeNamed(e, "Note", "rank").defaultValue = std::string("0");
         },
         {"Note.rank", "changed type from integer32 to string"}},
        {"a type of the same column type",
         [](Entities& e) { attributeNamed(e, "Note", "score").type = AttributeType::date; },
         {"Note.score", "changed type from double to date"}},
        {"one change that can and one that cannot be inferred",
         [](Entities& e) {
             // An addition that could be inferred is not applied either, because the whole
             // migration is refused together with the Tag change.
             entityNamed(e, "Note").attributes.push_back(
                 {"subtitle", AttributeType::string, true, {}});
             attributeNamed(e, "Tag", "name").type = AttributeType::binaryData;
         },
         {"Tag.name", "changed type from string to binaryData"}},
    };
    // Written once. Each case must leave the exact bytes, so the next case starts from the same
    // file.
    writeFirstVersion(file);
    const std::string before = checksum(file);
    // The checksum must have 64 characters, so an empty or failed checksum cannot make the later
    // equality checks pass.
    ASSERT_EQ(before.size(), 64u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Entities changed = baseEntities();
        c.change(changed);
        try {
            openContainer(modelOf(changed), file);
            // Reached only if the open succeeded.
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::incompatibleModel);
            for (const auto& part : c.named) {
                EXPECT_NE(error.description().find(part), std::string::npos) << error.description();
            }
            EXPECT_NE(error.description().find(file.string()), std::string::npos);
        }
        EXPECT_EQ(checksum(file), before);
        // A log file with content would hold writes that the checksum of the main file cannot see.
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal") &&
                     std::filesystem::file_size(file.string() + "-wal") > 0);
    }
    // After all the refusals, the model that wrote the store still opens it and finds both notes.
    auto container = openContainer(modelOf(baseEntities()), file);
    EXPECT_EQ(notesOf(*container, "").size(), 2u);
}

// Adds Note.subtitle, removes Tag.name and adds Folder. These changes migrate with both options
// on, so each refusal here comes only from the options.
TEST_F(StoreMigration, WithoutBothOptionsTheErrorNamesWhatDiffers) {
    writeFirstVersion(file);
    const std::string before = checksum(file);
    Entities changed = baseEntities();
    entityNamed(changed, "Note")
        .attributes.push_back({"subtitle", AttributeType::string, true, {}});
    removeAttribute(changed, "Tag", "name");
    changed.push_back({"Folder", "Folder", {}});
    auto next = modelOf(changed);
    const struct {
        const char* what;
        // Passed to addPersistentStore as they stand; nullopt passes none.
        std::optional<PropertyListDictionary> options;
        // The reason that case's description must also contain.
        std::string because;
    } cases[] = {
        {"no options", std::nullopt, "automatic migration was not asked for"},
        {"migration without inferring", migrationOptions(true, false),
         "inferring the mapping model automatically was not asked for"},
        {"inferring without migration", migrationOptions(false, true),
         "automatic migration was not asked for"},
        {"both, on a store opened read-only",
         [] {
             // migrationOptions() with no arguments is what the final open uses to migrate, and
             // this case adds read-only to it.
             auto options = migrationOptions();
             options.set(std::string(readOnlyPersistentStoreOption), true);
             return options;
         }(),
         "a store opened read-only is not migrated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PersistentStoreCoordinator coordinator(next);
        try {
            coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file, c.options);
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::incompatibleModel);
            // Every description names the general incompatibility, the file path, both additions
            // and the case's reason.
            for (const std::string& part :
                 {std::string("is incompatible with the one used to create it"), file.string(),
                  std::string("Note.subtitle was added"), std::string("entity Folder was added"),
                  c.because}) {
                EXPECT_NE(error.description().find(part), std::string::npos) << error.description();
            }
        }
        // No refused open changes the file.
        EXPECT_EQ(checksum(file), before);
    }
    // A container description that turns either off is refused alike.
    for (const bool migrate : {false, true}) {
        auto container = std::make_unique<PersistentContainer>("Notes", next);
        auto& description = container->persistentStoreDescriptions().front();
        description.url = file;
        description.shouldMigrateStoreAutomatically = migrate;
        description.shouldInferMappingModelAutomatically = !migrate;
        std::exception_ptr failure;
        // loadPersistentStores hands its failure to the callback, which keeps the exception
        // pointer for the check.
        container->loadPersistentStores([&](const auto&, std::exception_ptr e) { failure = e; });
        EXPECT_TRUE(failure) << migrate;
        EXPECT_EQ(checksum(file), before);
    }
    // With the default options the same store migrates, showing the earlier refusals came from the
    // options.
    PersistentStoreCoordinator coordinator(next);
    EXPECT_NO_THROW(
        coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file, migrationOptions()));
}

// Writes a store of the Tags configuration only. Then Note gains an attribute and Folder joins
// Notes, and the Tags store must open without options and be left byte-for-byte as it was.
TEST_F(StoreMigration, AStoreOfOneConfigurationIgnoresChangesToEntitiesOfOthers) {
    const std::map<std::string, std::vector<std::string>> configurations{{"Notes", {"Note"}},
                                                                         {"Tags", {"Tag"}}};
    const auto tags = directory.path() / "Tags.sqlite";
    {
        PersistentStoreCoordinator coordinator(modelOf(baseEntities(), configurations));
        coordinator.addPersistentStore(sqliteStoreType, std::string("Tags"), tags);
    }
    const std::string before = checksum(tags);
    Entities changed = baseEntities();
    entityNamed(changed, "Note")
        .attributes.push_back({"subtitle", AttributeType::string, true, {}});
    changed.push_back({"Folder", "Folder", {}});
    auto configurationsNow = configurations;
    configurationsNow["Notes"].push_back("Folder");
    {
        PersistentStoreCoordinator coordinator(modelOf(changed, configurationsNow));
        // No migration options are given, so success means nothing in Tags was judged to differ.
        EXPECT_NO_THROW(coordinator.addPersistentStore(sqliteStoreType, std::string("Tags"), tags));
    }
    EXPECT_EQ(checksum(tags), before);
}

// Stores written before the schema was kept have only their tables and its fingerprint (in the
// oldest, the fingerprint of the whole model, every configuration's entities).
void forgetSchema(const std::filesystem::path& file, const std::string& fingerprint = {}) {
    // sqlRows gives an empty string for a statement that returns no rows. This deletes the kept
    // schema and configuration, leaving the tables and the fingerprint.
    ASSERT_EQ(sqlRows(file, "DELETE FROM _metadata WHERE key IN ('schema', 'configuration')"), "");
    // The fingerprint is placed inside single quotes as it is, so callers pass text with no quote
    // in it.
    if (!fingerprint.empty()) {
        ASSERT_EQ(sqlRows(file, "UPDATE _metadata SET value = '" + fingerprint +
                                    "' WHERE key = 'modelFingerprint'"),
                  "");
    }
}

// Runs open and requires it to throw incompatibleModel with the unconfirmed-fingerprint text.
// Returning normally records a failure.
void expectRefusedAsUnconfirmed(const std::function<void()>& open) {
    try {
        open();
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::incompatibleModel);
        EXPECT_NE(error.description().find("written before stores kept their schema, and the "
                                           "fingerprint it kept does not confirm its tables"),
                  std::string::npos)
            << error.description();
    }
}

// Each refused change below alters something the tables cannot show, so the store must be refused
// with its bytes unchanged.
TEST_F(StoreMigration, AStoreThatKeptNoSchemaMigratesWhatItsFingerprintConfirmsAndNothingElse) {
    writeFirstVersion(file);
    forgetSchema(file);
    const std::string before = checksum(file);
    // What the tables do not show (which of the types a column holds, whether it is optional)
    // is never guessed at: the fingerprint confirms it or the store is refused untouched.
    const struct {
        const char* what;
        std::function<void(Entities&)> change;
    } refused[] = {
        {"an integer made another integer",
         [](Entities& e) { attributeNamed(e, "Note", "rank").type = AttributeType::integer64; }},
        {"an integer made a boolean",
         [](Entities& e) {
             auto& rank = attributeNamed(e, "Note", "rank");
             rank.type = AttributeType::boolean;
             rank.defaultValue = false;
         }},
        {"a double made a date",
         [](Entities& e) { attributeNamed(e, "Note", "score").type = AttributeType::date; }},
        {"an optional attribute made required",
         [](Entities& e) { attributeNamed(e, "Note", "score").isOptional = false; }},
        {"one change of each and an attribute added",
         [](Entities& e) {
             attributeNamed(e, "Tag", "name").isOptional = false;
             entityNamed(e, "Note").attributes.push_back(
                 {"subtitle", AttributeType::string, true, {}});
         }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Entities changed = baseEntities();
        c.change(changed);
        expectRefusedAsUnconfirmed([&] { openContainer(modelOf(changed), file); });
        EXPECT_EQ(checksum(file), before);
    }

    // The model that wrote it opens it as it is; a model that only adds to it migrates it, and
    // the store keeps the schema from then on.
    ASSERT_NO_THROW(openContainer(modelOf(baseEntities()), file));
    EXPECT_EQ(checksum(file), before);
    Entities changed = baseEntities();
    entityNamed(changed, "Note")
        .attributes.push_back({"priority", AttributeType::integer64, false, std::int64_t{3}});
    // Adding a required priority with default 3 only adds to the model, so it migrates and fills b
    // with 3.
    auto container = openContainer(modelOf(changed), file);
    auto notes = notesOf(*container, "priority");
    EXPECT_EQ(notes["a"].first, AttributeValue(std::int64_t{0}));
    EXPECT_EQ(notes["b"].second, AttributeValue(std::int64_t{3}));
    // After migrating, the store keeps the new model's schema text. The trailing newline comes
    // from sqlRows.
    EXPECT_EQ(sqlRows(file, "SELECT value FROM _metadata WHERE key = 'schema'"),
              storedSchemaText(modelOf(changed)->entities()) + "\n");
}

// The store of the Notes configuration is given the whole model's fingerprint, as the oldest
// stores had. The same model must open it, and a model that adds to Note must migrate it.
TEST_F(StoreMigration, AStoreOfOneConfigurationThatKeptTheWholeModelsFingerprintMigrates) {
    const std::map<std::string, std::vector<std::string>> configurations{{"Notes", {"Note"}},
                                                                         {"Tags", {"Tag"}}};
    auto first = modelOf(baseEntities(), configurations);
    {
        PersistentStoreCoordinator coordinator(first);
        coordinator.addPersistentStore(sqliteStoreType, std::string("Notes"), file);
    }
    forgetSchema(file, first->fingerprint());
    {
        PersistentStoreCoordinator coordinator(first);
        EXPECT_NO_THROW(
            coordinator.addPersistentStore(sqliteStoreType, std::string("Notes"), file));
    }
    Entities changed = baseEntities();
    entityNamed(changed, "Note")
        .attributes.push_back({"subtitle", AttributeType::string, true, {}});
    PersistentStoreCoordinator coordinator(modelOf(changed, configurations));
    EXPECT_NO_THROW(coordinator.addPersistentStore(sqliteStoreType, std::string("Notes"), file,
                                                   migrationOptions()));
    // After that migration, the store has no configuration row in its metadata.
    EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM _metadata WHERE key = 'configuration'"), "0\n");
}

// Integers of a store that kept no schema, each made a boolean by the opening model, read back
// as 1 when the store was migrated on a guess.
TEST_F(StoreMigration, IntegersMadeBooleansInAStoreThatKeptNoSchemaAreRefused) {
    // Builds an Item with six optional attributes n0 to n5. The first booleans of them are
    // booleans and the rest are integer32, so integers(0) has no booleans.
    auto integers = [](int booleans) {
        EntityDescription item{"Item", "Item", {}};
        for (int index = 0; index < 6; ++index) {
            item.attributes.push_back(
                {"n" + std::to_string(index),
                 index < booleans ? AttributeType::boolean : AttributeType::integer32,
                 true,
                 {}});
        }
        return modelOf({item});
    };
    {
        auto container = openContainer(integers(0), file);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            // One item is saved with n0 to n5 holding 100 to 105, values that differ from 1.
            auto item = context->insertNewObject("Item");
            for (int index = 0; index < 6; ++index) {
                item->setValue("n" + std::to_string(index), std::int64_t{100 + index});
            }
            context->save();
        });
    }
    forgetSchema(file);
    const std::string before = checksum(file);
    // Makes one, then two, and so on up to all six attributes booleans, and each model must be
    // refused.
    for (int booleans = 1; booleans <= 6; ++booleans) {
        SCOPED_TRACE(std::to_string(booleans) + " of 6 made booleans");
        expectRefusedAsUnconfirmed([&] { openContainer(integers(booleans), file); });
        EXPECT_EQ(checksum(file), before);
    }
    // Read straight from the file: every value is still as saved.
    EXPECT_EQ(sqlRows(file, "SELECT n0, n1, n2, n3, n4, n5 FROM Item"),
              "100|101|102|103|104|105\n");
}

// Opening costs what an open with a recorded schema costs (the store migration benchmark
// times it): a fingerprint that nothing confirms is refused at once, however many attributes.
TEST_F(StoreMigration, AFingerprintThatConfirmsNothingIsRefusedWithTheFileUntouched) {
    // Attributes alternate between integer16 and boolean, at three sizes, with the same refusal
    // expected for each.
    for (const int count : {10, 40, 200}) {
        SCOPED_TRACE(std::to_string(count) + " attributes");
        EntityDescription item{"Item", "Item", {}};
        for (int index = 0; index < count; ++index) {
            item.attributes.push_back(
                {"a" + std::to_string(index),
                 index % 2 ? AttributeType::boolean : AttributeType::integer16,
                 true,
                 {}});
        }
        const auto path = directory.path() / ("Items" + std::to_string(count) + ".sqlite");
        openContainer(modelOf({item}), path);
        // Replaces the kept fingerprint with a fixed text. The model that wrote the store is then
        // refused, so the kept fingerprint matched nothing.
        forgetSchema(path, "0123456789abcdef");
        const std::string before = checksum(path);
        expectRefusedAsUnconfirmed([&] { openContainer(modelOf({item}), path); });
        EXPECT_EQ(checksum(path), before);
    }
}

// SQL text of a name or of a string, for the statements tests run on a file themselves.
std::string quotedIn(std::string_view text, char quote) {
    // Wraps text in the quote character and doubles each occurrence of it inside. For example, x"y
    // with a double quote becomes "x""y".
    std::string quoted(1, quote);
    for (const char c : text) {
        quoted += c;
        if (c == quote) quoted += c;
    }
    return quoted + quote;
}

// Names read from the file are not the model's: a column added from outside, whatever its name,
// reaches no statement unquoted, and the store is refused as one whose tables were changed.
TEST_F(StoreMigration, ColumnsWithHostileNamesAreRefusedWithTheFileUntouched) {
    Entities changed = baseEntities();
    entityNamed(changed, "Note")
        .attributes.push_back({"subtitle", AttributeType::string, true, {}});
    // Runs every name both with the kept schema and without it, since the refusal text differs
    // between them.
    for (const bool keptSchema : {true, false}) {
        for (const std::string column : {"x\"y", "a0\" --", "b\"; DROP TABLE Note; --", "c'd"}) {
            SCOPED_TRACE(column + (keptSchema ? " (schema kept)" : " (no schema kept)"));
            removeStore(file);
            writeFirstVersion(file);
            if (!keptSchema) forgetSchema(file);
            // Adds the column through plain SQL, outside the store, quoted so its name is exactly
            // the given text.
            ASSERT_EQ(
                sqlRows(file, "ALTER TABLE Note ADD COLUMN " + quotedIn(column, '"') + " INTEGER"),
                "");
            const std::string before = checksum(file);
            try {
                openContainer(modelOf(changed), file);
                ADD_FAILURE() << "no error";
            } catch (const StoreError& error) {
                EXPECT_EQ(error.code(), StoreError::incompatibleModel);
                // With a kept schema, the extra column contradicts what the store kept. Without
                // one, the name cannot belong to any attribute.
                EXPECT_NE(
                    error.description().find(
                        keptSchema ? "the table of Note does not have the columns the store keeps "
                                     "for it"
                                   : "the table of Note has a column whose name no attribute can "
                                     "have"),
                    std::string::npos)
                    << error.description();
            }
            EXPECT_EQ(checksum(file), before);
            // The Note table still exists and still has the added column, found by its quoted
            // name.
            EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM pragma_table_info('Note') WHERE name = " +
                                        quotedIn(column, '\'')),
                      "1\n");
        }
    }
}

TEST_F(StoreMigration, OpenersRacingToMigrateMigrateOnce) {
    // Each reads what the store holds again inside its transaction: the ones that wait find it
    // migrated and change nothing.
    writeFirstVersion(file);
    Entities changed = baseEntities();
    entityNamed(changed, "Note")
        .attributes.push_back({"priority", AttributeType::integer64, false, std::int64_t{4}});
    removeAttribute(changed, "Note", "created");
    auto next = modelOf(changed);
    // One slot per opener. The vector is never resized while threads run, so each thread's
    // reference to its slot stays valid.
    std::vector<std::string> errors(4);
    std::vector<std::thread> openers;
    for (auto& error : errors) {
        openers.emplace_back([&] {
            try {
                PersistentStoreCoordinator coordinator(next);
                coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file,
                                               migrationOptions());
            } catch (const StoreError& failure) {
                error = failure.description();
            }
        });
    }
    for (auto& opener : openers) opener.join();
    // An empty slot means that opener threw nothing.
    for (const auto& error : errors) EXPECT_EQ(error, "");
    auto container = openContainer(next, file);
    auto notes = notesOf(*container, "priority");
    ASSERT_EQ(notes.size(), 2u);
    // Note a gets the default 4, so the migration ran and its result is intact.
    EXPECT_EQ(notes["a"].second, AttributeValue(std::int64_t{4}));
}

// Counts every write, sync and truncation SQLite makes through the default file system and
// kills the process with SIGKILL at the one numbered by QUILLARY_MIGRATION_KILL_AT.
namespace killing {

// The default file system found at install; every call is passed on to it.
sqlite3_vfs* real = nullptr;
// A copy of the real file system with its open replaced. SQLite keeps a pointer to it, so it lives
// at namespace scope.
sqlite3_vfs vfs;
// Atomic because one process may run several connections, and so several threads, through the file
// system.
std::atomic<long> operations{0};
// The first counted operation makes the counter 1, so killAt 0 never matches and the run
// completes.
long killAt = 0;

// SQLite allocates szOsFile bytes per open file. base comes first so the block is an sqlite3_file
// to SQLite, and the real file's storage follows right after this struct.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

// Counts before the operation runs, so killing at n means the nth write, sync or truncation never
// reaches the file. SIGKILL cannot be caught, so nothing cleans up, as after a crash.
void count() {
    if (++operations == killAt) kill(getpid(), SIGKILL);
}

sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

// Closes, reads, size queries, locks, controls and shared-memory calls pass through uncounted.
// Only the write, truncate and sync forwarders below count.
int close(sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); }
int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return inner(f)->pMethods->xRead(inner(f), b, n, o);
}
int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    count();
    return inner(f)->pMethods->xWrite(inner(f), b, n, o);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) {
    count();
    return inner(f)->pMethods->xTruncate(inner(f), size);
}
int sync(sqlite3_file* f, int flags) {
    count();
    return inner(f)->pMethods->xSync(inner(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return inner(f)->pMethods->xFileSize(inner(f), size);
}
int lock(sqlite3_file* f, int l) { return inner(f)->pMethods->xLock(inner(f), l); }
int unlock(sqlite3_file* f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); }
int checkLock(sqlite3_file* f, int* out) {
    return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
}
int control(sqlite3_file* f, int op, void* arg) {
    return inner(f)->pMethods->xFileControl(inner(f), op, arg);
}
int sectorSize(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int characteristics(sqlite3_file* f) {
    return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
}
int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return inner(f)->pMethods->xShmMap(inner(f), page, size, extend, out);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
}
void shmBarrier(sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
int shmUnmap(sqlite3_file* f, int remove) {
    return inner(f)->pMethods->xShmUnmap(inner(f), remove);
}

// Version 2 of the method table includes the shared-memory calls. The two trailing null entries
// are the memory-mapping calls, which version 2 does not use.
const sqlite3_io_methods methods = {
    2,        close,     read,    write,      truncate,        sync,   fileSize, lock,
    unlock,   checkLock, control, sectorSize, characteristics, shmMap, shmLock,  shmBarrier,
    shmUnmap, nullptr,   nullptr,
};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<File*>(file);
    // The real file lives in the bytes right after the wrapper, which install reserved by
    // enlarging szOsFile.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    const int result = real->xOpen(real, name, wrapper->real, flags, outFlags);
    // If the real open left no methods, the wrapper gets none either, so SQLite does not call
    // close on it.
    wrapper->base.pMethods = wrapper->real->pMethods != nullptr ? &methods : nullptr;
    return result;
}

// Registering with 1 makes this file system the default, so the store's connections use it without
// naming it. Calls other than open stay the real ones and are not counted.
void install(long at) {
    killAt = at;
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "killing";
    // Room for the wrapper followed by the real file's own structure.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.xOpen = open;
    vfs.pAppData = nullptr;
    sqlite3_vfs_register(&vfs, 1);
}

}  // namespace killing

// Enough notes, each with a long title, that migrating takes many operations to kill between.
constexpr int rowsForKilling = 3000;

// A model that removes created, adds a required priority defaulting to 5, drops Tag and adds
// Folder, so the migration must rebuild or alter several tables at once.
Entities killedModel() {
    Entities changed = baseEntities();
    removeAttribute(changed, "Note", "created");
    entityNamed(changed, "Note")
        .attributes.push_back({"priority", AttributeType::integer64, false, std::int64_t{5}});
    std::erase_if(changed, [](const auto& entity) { return entity.name == "Tag"; });
    changed.push_back({"Folder", "Folder", {{"label", AttributeType::string, true, {}}}});
    return changed;
}

// The helper half of the next test: migrates the store named by the environment through the
// counting file system, which kills it at the operation asked for, and prints how many
// operations it made when it was not killed.
TEST_F(StoreMigration, ChildMigratesUntilKilled) {
    // Set only by the parent test. In an ordinary run this test is skipped.
    const char* target = std::getenv("QUILLARY_MIGRATION_STORE");
    if (target == nullptr)
        GTEST_SKIP() << "runs only as the child of AMigrationKilledMidwayLeavesOneModelOrTheOther";
    // Installed before the coordinator opens the store, so every file it touches goes through the
    // counting file system.
    killing::install(std::atol(std::getenv("QUILLARY_MIGRATION_KILL_AT")));
    {
        PersistentStoreCoordinator coordinator(modelOf(killedModel()));
        coordinator.addPersistentStore(sqliteStoreType, std::nullopt, target, migrationOptions());
    }
    // Printed only if the process was not killed; the parent reads the count from this line.
    std::printf("operations: %ld\n", killing::operations.load());
    std::fflush(stdout);
}

TEST_F(StoreMigration, AMigrationKilledMidwayLeavesOneModelOrTheOther) {
    const auto original = directory.path() / "Original.sqlite";
    {
        auto container = openContainer(modelOf(baseEntities()), original);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            for (int index = 0; index < rowsForKilling; ++index) {
                auto note = context->insertNewObject("Note");
                note->setValue("title", "note " + std::to_string(index) + std::string(200, 'x'));
                note->setValue("rank", std::int64_t{index});
                note->setValue("created", Date(index));
            }
            context->insertNewObject("Tag")->setValue("name", std::string("work"));
            context->save();
        });
    }
    // The copies are of the whole store only once nothing waits in its log.
    ASSERT_TRUE(storetest::waitUntilClosed(original));
    // Each run migrates a fresh copy of the original store. The store path and kill point reach
    // the child through the environment, which is cleared again afterwards.
    auto runChild = [&](long killAt) {
        removeStore(file);
        std::filesystem::copy_file(original, file);
        setenv("QUILLARY_MIGRATION_STORE", file.c_str(), 1);
        setenv("QUILLARY_MIGRATION_KILL_AT", std::to_string(killAt).c_str(), 1);
        auto child = testing::runProcess(
            {testing::selfExecutable(), "--gtest_filter=StoreMigration.ChildMigratesUntilKilled"});
        unsetenv("QUILLARY_MIGRATION_STORE");
        unsetenv("QUILLARY_MIGRATION_KILL_AT");
        return child;
    };
    // Kill point 0 never matches, so this run migrates fully and reports how many operations it
    // took.
    const auto whole = runChild(0);
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    const auto found = whole.output.find("operations: ");
    ASSERT_NE(found, std::string::npos) << whole.output;
    // Skips the 12 characters of "operations: " to parse the count that follows.
    const long total = std::atol(whole.output.c_str() + found + 12);
    // Requires enough operations for the fractions below to fall at different points in the
    // migration.
    ASSERT_GT(total, 10);

    int old = 0;
    int migrated = 0;
    // Kills at the very start, at fractions of the run, and at the last few operations, the last
    // being the final counted one.
    for (const long at :
         {1L, 2L, total / 8, total / 4, total / 2, 3 * total / 4, total - 2, total - 1, total}) {
        SCOPED_TRACE("killed at operation " + std::to_string(at) + " of " + std::to_string(total));
        const auto child = runChild(at);
        // A killed child never reaches its print.
        EXPECT_EQ(child.output.find("operations: "), std::string::npos) << child.output;
        // The later model finds nothing left to migrate, or refuses to open it without
        // migrating; the earlier one opens it either way, without migrating, and every row is
        // there for both.
        bool wasMigrated = true;
        // The later model opens without options only if the migration had committed before the
        // kill. Otherwise the store must be refused as incompatible.
        try {
            PersistentStoreCoordinator coordinator(modelOf(killedModel()));
            coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file);
            ++migrated;
        } catch (const StoreError& error) {
            ASSERT_EQ(error.code(), StoreError::incompatibleModel) << error.description();
            ++old;
            wasMigrated = false;
        }
        {
            PersistentStoreCoordinator coordinator(modelOf(baseEntities()));
            ASSERT_NO_THROW(coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file));
        }
        // The created values are checked through the base model. The priority values are checked
        // through the later model, only when the store was migrated.
        for (const std::string attribute : {"created", "priority"}) {
            if (attribute == "priority" && !wasMigrated) continue;
            auto model = attribute == "created" ? modelOf(baseEntities()) : modelOf(killedModel());
            auto container = openContainer(model, file);
            auto context = container->newBackgroundContext();
            context->performAndWait([&] {
                const auto notes = context->fetch(FetchRequest("Note"));
                ASSERT_EQ(notes.size(), static_cast<std::size_t>(rowsForKilling));
                for (const auto& note : notes) {
                    // A missing rank becomes -1, so it shows as a title mismatch and not as an
                    // exception.
                    const auto rank = note->get<std::int64_t>("rank").value_or(-1);
                    EXPECT_EQ(note->get<std::string>("title"),
                              "note " + std::to_string(rank) + std::string(200, 'x'));
                    if (attribute == "created") {
                        EXPECT_EQ(note->get<Date>("created"), Date(static_cast<double>(rank)));
                    } else {
                        EXPECT_EQ(note->get<std::int64_t>("priority"), 5);
                    }
                }
            });
        }
    }
    // Both outcomes must occur across the kill points, so the points fall on both sides of the
    // migration's commit.
    EXPECT_GT(old, 0);
    EXPECT_GT(migrated, 0);
}

}  // namespace
}  // namespace platform
