#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"

namespace platform {
namespace {

using storetest::checksum;
using storetest::openContainer;
using testing::TemporaryDirectory;

using Entities = std::vector<EntityDescription>;

// Note: title (string, required), rank (integer32, default 0), score (double), created (date).
// Tag: name (string).
Entities baseEntities() {
    return {
        {"Note",
         "Note",
         {{"title", AttributeType::string, false, {}},
          {"rank", AttributeType::integer32, true, std::int64_t{0}},
          {"score", AttributeType::double_, true, {}},
          {"created", AttributeType::date, true, {}}}},
        {"Tag", "Tag", {{"name", AttributeType::string, true, {}}}},
    };
}

std::shared_ptr<const ManagedObjectModel> modelOf(
    Entities entities, std::map<std::string, std::vector<std::string>> configurations = {}) {
    return std::make_shared<const ManagedObjectModel>(std::move(entities),
                                                      std::move(configurations));
}

EntityDescription& entityNamed(Entities& entities, std::string_view name) {
    for (auto& entity : entities) {
        if (entity.name == name) return entity;
    }
    throw std::logic_error("no such entity");
}

void removeAttribute(Entities& entities, std::string_view entity, std::string_view attribute) {
    std::erase_if(entityNamed(entities, entity).attributes,
                  [&](const auto& candidate) { return candidate.name == attribute; });
}

AttributeDescription& attributeNamed(Entities& entities, std::string_view entity,
                                     std::string_view attribute) {
    for (auto& candidate : entityNamed(entities, entity).attributes) {
        if (candidate.name == attribute) return candidate;
    }
    throw std::logic_error("no such attribute");
}

PropertyListDictionary migrationOptions(bool migrate = true, bool infer = true) {
    return PropertyListDictionary{
        {std::string(migratePersistentStoresAutomaticallyOption), migrate},
        {std::string(inferMappingModelAutomaticallyOption), infer}};
}

// The rows of the statements, "a|b" a line, read by SQLite itself from the file at its absolute
// path (plainly a path, never a URI) without the store.
std::string sqlRows(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    char* error = nullptr;
    const int result = sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int count, char** values, char**) {
            auto& text = *static_cast<std::string*>(out);
            for (int index = 0; index < count; ++index) {
                text += (index ? "|" : "") + std::string(values[index] ? values[index] : "");
            }
            text += "\n";
            return 0;
        },
        &rows, &error);
    if (result != SQLITE_OK) rows = std::string("error: ") + (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

// Notes "a" (rank 0, score 1.25) and "b" (rank 1, no score), and a tag "work".
void writeFirstVersion(const std::filesystem::path& file) {
    auto container = openContainer(modelOf(baseEntities()), file);
    auto context = container->newBackgroundContext();
    context->performAndWait([&] {
        auto a = context->insertNewObject("Note");
        a->setValue("title", std::string("a"));
        a->setValue("rank", std::int64_t{0});
        a->setValue("score", 1.25);
        auto b = context->insertNewObject("Note");
        b->setValue("title", std::string("b"));
        b->setValue("rank", std::int64_t{1});
        context->insertNewObject("Tag")->setValue("name", std::string("work"));
        context->save();
    });
}

// Every note by title: its rank, and the value of `attribute` when it is not empty.
std::map<std::string, std::pair<AttributeValue, AttributeValue>> notesOf(
    PersistentContainer& container, const std::string& attribute) {
    auto context = container.newBackgroundContext();
    return context->performAndWait([&] {
        std::map<std::string, std::pair<AttributeValue, AttributeValue>> notes;
        for (const auto& note : context->fetch(FetchRequest("Note"))) {
            notes[note->get<std::string>("title").value_or("(none)")] = {
                note->value("rank"), attribute.empty() ? AttributeValue() : note->value(attribute)};
        }
        return notes;
    });
}

// Equal as stored: doubles and dates bit for bit, so that -0.0 is not +0.0.
bool sameBits(const AttributeValue& a, const AttributeValue& b) {
    auto bitsOf = [](const AttributeValue& value) -> std::optional<std::uint64_t> {
        if (const auto* number = std::get_if<double>(&value))
            return std::bit_cast<std::uint64_t>(*number);
        if (const auto* date = std::get_if<Date>(&value))
            return std::bit_cast<std::uint64_t>(date->timeIntervalSinceReferenceDate());
        return std::nullopt;
    };
    if (a.index() != b.index()) return false;
    if (auto bits = bitsOf(a)) return bits == bitsOf(b);
    return a == b;
}

class StoreMigration : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path file = directory.path() / "Notes.sqlite";
};

TEST_F(StoreMigration, ChangesThatNeedNoMappingMigrateKeepingEveryRow) {
    const struct {
        const char* what;
        std::function<void(Entities&)> change;
        std::string entity;     // where a new object is saved
        std::string attribute;  // of the new object, and of note "b" after the migration
        AttributeValue bAfterMigration;
        AttributeValue newValue;
    } cases[] = {
        {"an optional attribute added",
         [](Entities& e) {
             entityNamed(e, "Note").attributes.push_back(
                 {"subtitle", AttributeType::string, true, {}});
         },
         "Note", "subtitle", AttributeValue(), std::string("sub")},
        {"a required attribute with a default added",
         [](Entities& e) {
             entityNamed(e, "Note").attributes.push_back(
                 {"priority", AttributeType::integer16, false, std::int64_t{7}});
         },
         "Note", "priority", std::int64_t{7}, std::int64_t{-9}},
        {"an optional date whose default is -0 added",
         [](Entities& e) {
             entityNamed(e, "Note").attributes.push_back(
                 {"due", AttributeType::date, true, Date(-0.0)});
         },
         "Note", "due", Date(-0.0), Date(1e9)},
        {"text with a default that quotes added",
         [](Entities& e) {
             entityNamed(e, "Note").attributes.push_back(
                 {"label", AttributeType::string, false, std::string("it's \"x\"; --")});
         },
         "Note", "label", std::string("it's \"x\"; --"), std::string("other")},
        {"a double with a default added",
         [](Entities& e) {
             entityNamed(e, "Note").attributes.push_back(
                 {"weight", AttributeType::double_, false, 0.1});
         },
         "Note", "weight", 0.1, 5e-324},
        {"a date with a default added",
         [](Entities& e) {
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
             entityNamed(e, "Note").attributes.push_back(
                 {"blob", AttributeType::binaryData, false, Data{0, 1, 2}});
         },
         "Note", "blob", Data{0, 1, 2}, Data{}},
        {"an attribute removed", [](Entities& e) { removeAttribute(e, "Note", "score"); }, "Note",
         "created", AttributeValue(), Date(5)},
        {"an attribute made optional",
         [](Entities& e) { attributeNamed(e, "Note", "title").isOptional = true; }, "Note",
         "title", std::string("b"), std::string("new")},
        {"an attribute made required with a default",
         [](Entities& e) {
             auto& score = attributeNamed(e, "Note", "score");
             score.isOptional = false;
             score.defaultValue = -0.0;
         },
         "Note", "score", -0.0, 3.5},
        {"attributes in another order",
         [](Entities& e) {
             auto& attributes = entityNamed(e, "Note").attributes;
             std::reverse(attributes.begin(), attributes.end());
         },
         "Note", "score", AttributeValue(), 4.5},
        {"an entity added",
         [](Entities& e) {
             e.push_back({"Folder", "Folder", {{"label", AttributeType::string, true, {}}}});
         },
         "Folder", "label", AttributeValue(), std::string("inbox")},
        {"an entity removed",
         [](Entities& e) {
             std::erase_if(e, [](const auto& entity) { return entity.name == "Tag"; });
         },
         "Note", "score", AttributeValue(), 6.5},
        {"several changes at once",
         [](Entities& e) {
             removeAttribute(e, "Note", "created");
             entityNamed(e, "Note").attributes.push_back(
                 {"pinned", AttributeType::boolean, false, true});
             attributeNamed(e, "Tag", "name").isOptional = false;
             attributeNamed(e, "Tag", "name").defaultValue = std::string("untitled");
             e.push_back({"Folder", "Folder", {}});
         },
         "Note", "pinned", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        writeFirstVersion(file);
        Entities changed = baseEntities();
        c.change(changed);
        auto next = modelOf(changed);
        const bool noteKeepsAttribute = next->entity("Note")->attributeIndex(c.attribute) &&
                                        c.entity == "Note";
        {
            // The container's own description migrates.
            auto container = openContainer(next, file);
            auto notes = notesOf(*container, noteKeepsAttribute ? c.attribute : "");
            ASSERT_EQ(notes.size(), 2u);
            EXPECT_EQ(notes["a"].first, AttributeValue(std::int64_t{0}));
            EXPECT_EQ(notes["b"].first, AttributeValue(std::int64_t{1}));
            if (noteKeepsAttribute) {
                EXPECT_TRUE(sameBits(notes["b"].second, c.bAfterMigration));
            }
            auto context = container->newBackgroundContext();
            context->performAndWait([&] {
                auto object = context->insertNewObject(c.entity);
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
                if (c.entity == "Note" && object->get<std::string>("title") != "new") continue;
                values.push_back(object->value(c.attribute));
            }
            ASSERT_EQ(values.size(), 1u);
            EXPECT_TRUE(sameBits(values[0], c.newValue));
        });
        // The tables are the model's, as a fresh store of it has them.
        const auto freshFile = directory.path() / "Fresh.sqlite";
        std::filesystem::remove(freshFile);
        openContainer(next, freshFile);
        const std::string columns =
            "SELECT m.name, p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p "
            "WHERE m.type = 'table' ORDER BY m.name, p.name";
        const std::string migratedColumns = sqlRows(file, columns);
        EXPECT_NE(migratedColumns.find("Note|rank|INTEGER\n"), std::string::npos)
            << migratedColumns;
        EXPECT_EQ(migratedColumns, sqlRows(freshFile, columns));
    }
}

TEST_F(StoreMigration, ChangesThatCannotBeInferredAreRefusedNamingThemWithTheFileUntouched) {
    const struct {
        const char* what;
        std::function<void(Entities&)> change;
        std::vector<std::string> named;
    } cases[] = {
        {"an integer made text",
         [](Entities& e) {
             attributeNamed(e, "Note", "rank").type = AttributeType::string;
             attributeNamed(e, "Note", "rank").defaultValue = std::string("0");
         },
         {"Note.rank", "changed type from integer32 to string"}},
        {"a type of the same column type",
         [](Entities& e) { attributeNamed(e, "Note", "score").type = AttributeType::date; },
         {"Note.score", "changed type from double to date"}},
        {"an attribute made required without a default",
         [](Entities& e) { attributeNamed(e, "Note", "score").isOptional = false; },
         {"Note.score", "made required without a default"}},
        {"a required attribute added without a default",
         [](Entities& e) {
             entityNamed(e, "Tag").attributes.push_back(
                 {"colour", AttributeType::string, false, {}});
         },
         {"Tag.colour", "added as a required attribute without a default"}},
        {"one change that can and one that cannot be inferred",
         [](Entities& e) {
             entityNamed(e, "Note").attributes.push_back(
                 {"subtitle", AttributeType::string, true, {}});
             attributeNamed(e, "Tag", "name").type = AttributeType::binaryData;
         },
         {"Tag.name", "changed type from string to binaryData"}},
    };
    writeFirstVersion(file);
    const std::string before = checksum(file);
    ASSERT_EQ(before.size(), 64u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Entities changed = baseEntities();
        c.change(changed);
        try {
            openContainer(modelOf(changed), file);
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::incompatibleModel);
            for (const auto& part : c.named) {
                EXPECT_NE(error.description().find(part), std::string::npos)
                    << error.description();
            }
            EXPECT_NE(error.description().find(file.string()), std::string::npos);
        }
        EXPECT_EQ(checksum(file), before);
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal") &&
                     std::filesystem::file_size(file.string() + "-wal") > 0);
    }
    auto container = openContainer(modelOf(baseEntities()), file);
    EXPECT_EQ(notesOf(*container, "").size(), 2u);
}

TEST_F(StoreMigration, WithoutBothOptionsTheErrorNamesWhatDiffers) {
    writeFirstVersion(file);
    const std::string before = checksum(file);
    Entities changed = baseEntities();
    entityNamed(changed, "Note").attributes.push_back({"subtitle", AttributeType::string, true, {}});
    removeAttribute(changed, "Tag", "name");
    changed.push_back({"Folder", "Folder", {}});
    auto next = modelOf(changed);
    const struct {
        const char* what;
        std::optional<PropertyListDictionary> options;
        std::string because;
    } cases[] = {
        {"no options", std::nullopt, "automatic migration was not asked for"},
        {"migration without inferring", migrationOptions(true, false),
         "inferring the mapping model automatically was not asked for"},
        {"inferring without migration", migrationOptions(false, true),
         "automatic migration was not asked for"},
        {"both, on a store opened read-only",
         [] {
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
            for (const std::string& part :
                 {std::string("is incompatible with the one used to create it"), file.string(),
                  std::string("Note.subtitle was added"), std::string("Tag.name was removed"),
                  std::string("entity Folder was added"), c.because}) {
                EXPECT_NE(error.description().find(part), std::string::npos)
                    << error.description();
            }
        }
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
        container->loadPersistentStores([&](const auto&, std::exception_ptr e) { failure = e; });
        EXPECT_TRUE(failure) << migrate;
        EXPECT_EQ(checksum(file), before);
    }
    PersistentStoreCoordinator coordinator(next);
    EXPECT_NO_THROW(
        coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file, migrationOptions()));
}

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
    entityNamed(changed, "Note").attributes.push_back({"subtitle", AttributeType::string, true, {}});
    changed.push_back({"Folder", "Folder", {}});
    auto configurationsNow = configurations;
    configurationsNow["Notes"].push_back("Folder");
    {
        PersistentStoreCoordinator coordinator(modelOf(changed, configurationsNow));
        EXPECT_NO_THROW(coordinator.addPersistentStore(sqliteStoreType, std::string("Tags"), tags));
    }
    EXPECT_EQ(checksum(tags), before);
}

TEST_F(StoreMigration, AStoreThatKeptNoSchemaIsMigratedFromWhatItsTablesAndFingerprintShow) {
    // Stores written before the schema was kept have only its fingerprint.
    writeFirstVersion(file);
    ASSERT_EQ(sqlRows(file, "DELETE FROM _metadata WHERE key = 'schema'"), "");
    const std::string before = checksum(file);
    {
        Entities retyped = baseEntities();
        attributeNamed(retyped, "Note", "rank").type = AttributeType::integer64;
        try {
            openContainer(modelOf(retyped), file);
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_NE(error.description().find("Note.rank changed type from integer32 to integer64"),
                      std::string::npos)
                << error.description();
        }
        Entities required = baseEntities();
        attributeNamed(required, "Note", "score").isOptional = false;
        try {
            openContainer(modelOf(required), file);
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_NE(error.description().find("Note.score was made required without a default"),
                      std::string::npos)
                << error.description();
        }
        EXPECT_EQ(checksum(file), before);
    }
    Entities changed = baseEntities();
    entityNamed(changed, "Note").attributes.push_back(
        {"priority", AttributeType::integer64, false, std::int64_t{3}});
    auto container = openContainer(modelOf(changed), file);
    auto notes = notesOf(*container, "priority");
    EXPECT_EQ(notes["b"].second, AttributeValue(std::int64_t{3}));
    EXPECT_NE(sqlRows(file, "SELECT value FROM _metadata WHERE key = 'schema'"), "");
}

TEST_F(StoreMigration, OpenersRacingToMigrateMigrateOnce) {
    // Each reads what the store holds again inside its transaction: the ones that wait find it
    // migrated and change nothing.
    writeFirstVersion(file);
    Entities changed = baseEntities();
    entityNamed(changed, "Note").attributes.push_back(
        {"priority", AttributeType::integer64, false, std::int64_t{4}});
    removeAttribute(changed, "Note", "created");
    auto next = modelOf(changed);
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
    for (const auto& error : errors) EXPECT_EQ(error, "");
    auto container = openContainer(next, file);
    auto notes = notesOf(*container, "priority");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes["a"].second, AttributeValue(std::int64_t{4}));
}

// Counts every write, sync and truncation SQLite makes through the default file system and
// kills the process with SIGKILL at the one numbered by QUILLARY_MIGRATION_KILL_AT.
namespace killing {

sqlite3_vfs* real = nullptr;
sqlite3_vfs vfs;
std::atomic<long> operations{0};
long killAt = 0;

struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

void count() {
    if (++operations == killAt) kill(getpid(), SIGKILL);
}

sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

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

const sqlite3_io_methods methods = {
    2,         close,   read,       write,      truncate,        sync,      fileSize,
    lock,      unlock,  checkLock,  control,    sectorSize,      characteristics,
    shmMap,    shmLock, shmBarrier, shmUnmap,   nullptr,         nullptr,
};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<File*>(file);
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    const int result = real->xOpen(real, name, wrapper->real, flags, outFlags);
    wrapper->base.pMethods = wrapper->real->pMethods != nullptr ? &methods : nullptr;
    return result;
}

void install(long at) {
    killAt = at;
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "killing";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.xOpen = open;
    vfs.pAppData = nullptr;
    sqlite3_vfs_register(&vfs, 1);
}

}  // namespace killing

constexpr int rowsForKilling = 3000;

Entities killedModel() {
    Entities changed = baseEntities();
    removeAttribute(changed, "Note", "created");
    entityNamed(changed, "Note").attributes.push_back(
        {"priority", AttributeType::integer64, false, std::int64_t{5}});
    std::erase_if(changed, [](const auto& entity) { return entity.name == "Tag"; });
    changed.push_back({"Folder", "Folder", {{"label", AttributeType::string, true, {}}}});
    return changed;
}

// The helper half of the next test: migrates the store named by the environment through the
// counting file system, which kills it at the operation asked for, and prints how many
// operations it made when it was not killed.
TEST_F(StoreMigration, ChildMigratesUntilKilled) {
    const char* target = std::getenv("QUILLARY_MIGRATION_STORE");
    if (target == nullptr)
        GTEST_SKIP() << "runs only as the child of AMigrationKilledMidwayLeavesOneModelOrTheOther";
    killing::install(std::atol(std::getenv("QUILLARY_MIGRATION_KILL_AT")));
    {
        PersistentStoreCoordinator coordinator(modelOf(killedModel()));
        coordinator.addPersistentStore(sqliteStoreType, std::nullopt, target, migrationOptions());
    }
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
    auto runChild = [&](long killAt) {
        EXPECT_TRUE(storetest::waitUntilClosed(file));
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + "-wal");
        std::filesystem::remove(file.string() + "-shm");
        std::filesystem::copy_file(original, file);
        setenv("QUILLARY_MIGRATION_STORE", file.c_str(), 1);
        setenv("QUILLARY_MIGRATION_KILL_AT", std::to_string(killAt).c_str(), 1);
        auto child = testing::runProcess(
            {testing::selfExecutable(), "--gtest_filter=StoreMigration.ChildMigratesUntilKilled"});
        unsetenv("QUILLARY_MIGRATION_STORE");
        unsetenv("QUILLARY_MIGRATION_KILL_AT");
        return child;
    };
    const auto whole = runChild(0);
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    const auto found = whole.output.find("operations: ");
    ASSERT_NE(found, std::string::npos) << whole.output;
    const long total = std::atol(whole.output.c_str() + found + 12);
    ASSERT_GT(total, 10);

    int old = 0;
    int migrated = 0;
    for (const long at : {1L, 2L, total / 8, total / 4, total / 2, 3 * total / 4, total - 2,
                          total - 1, total}) {
        SCOPED_TRACE("killed at operation " + std::to_string(at) + " of " + std::to_string(total));
        const auto child = runChild(at);
        EXPECT_EQ(child.output.find("operations: "), std::string::npos) << child.output;
        // The earlier model opens it, without migrating, or the later one finds nothing left
        // to migrate; either way every row is there.
        std::map<std::int64_t, std::string> titles;
        std::string attribute;
        try {
            PersistentStoreCoordinator coordinator(modelOf(baseEntities()));
            coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file);
            ++old;
            attribute = "created";
        } catch (const StoreError& error) {
            ASSERT_EQ(error.code(), StoreError::incompatibleModel) << error.description();
            PersistentStoreCoordinator coordinator(modelOf(killedModel()));
            ASSERT_NO_THROW(coordinator.addPersistentStore(sqliteStoreType, std::nullopt, file));
            ++migrated;
            attribute = "priority";
        }
        auto model = attribute == "created" ? modelOf(baseEntities()) : modelOf(killedModel());
        auto container = openContainer(model, file);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            const auto notes = context->fetch(FetchRequest("Note"));
            ASSERT_EQ(notes.size(), static_cast<std::size_t>(rowsForKilling));
            for (const auto& note : notes) {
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
    EXPECT_GT(old, 0);
    EXPECT_GT(migrated, 0);
}

}  // namespace
}  // namespace platform
