// Saves that must never lose, duplicate or invent data, on real store files: values SQLite
// refuses, NaN, a save across two stores that fails halfway, a file that goes away while open,
// tables changed from outside, and the pragma options.

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"

namespace platform {
namespace {

using storetest::insertNotes;
using storetest::Note;
using storetest::openContainer;
using storetest::pythonSql;
using storetest::removeStore;
using testing::TemporaryDirectory;

// Runs `configure` on every SQLite connection opened while it lives, the store's own included
// (through SQLite's automatic extensions), so a test can set limits and hooks on them.
class OnEveryConnection {
public:
    // Stores configure in the shared static slot before registering, so any connection opened
    // after registration finds it set. sqlite3_auto_extension then calls entry for each later
    // connection opened in this process.
    explicit OnEveryConnection(std::function<void(sqlite3*)> configure) {
        configuration() = std::move(configure);
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&entry));
    }
    // Unregistering comes before clearing, so no connection opened in between calls an empty
    // function. Connections that are already open keep whatever configure set on them.
    ~OnEveryConnection() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&entry));
        configuration() = nullptr;
    }
    // Copies are deleted because every instance shares one static slot and one registration.
    OnEveryConnection(const OnEveryConnection&) = delete;
    OnEveryConnection& operator=(const OnEveryConnection&) = delete;

private:
    // A function-local static, so the slot exists from its first use, whichever test uses it
    // first.
    static std::function<void(sqlite3*)>& configuration() {
        static std::function<void(sqlite3*)> configure;
        return configure;
    }
    // Matches the signature SQLite expects of an extension entry point. The error-message and API
    // arguments are ignored, and returning SQLITE_OK lets the connection open.
    static int entry(sqlite3* db, const char**, const sqlite3_api_routines*) {
        configuration()(db);
        return SQLITE_OK;
    }
};

// Returns the StoreError's description, or "no error" when attempt returns normally; any other
// exception reaches the test. When code is given, the error's code is written to it.
std::string errorOf(const std::function<void()>& attempt, StoreError::Code* code = nullptr) {
    try {
        attempt();
    } catch (const StoreError& error) {
        if (code != nullptr) *code = static_cast<StoreError::Code>(error.code());
        return error.description();
    }
    return "no error";
}

class SaveIntegrity : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    // Members are initialised in declaration order, so directory exists before loadNotesModel
    // writes the model into it and before file is built from its path.
    std::shared_ptr<const ManagedObjectModel> model = storetest::loadNotesModel(directory.path());
    std::filesystem::path file = directory.path() / "Notes.sqlite";

    // Reads from outside the store as one line "count|titles", for example "0|\n" for no rows and
    // "1|fits\n" for one note titled fits.
    std::string storedNotes(const std::filesystem::path& path) {
        return pythonSql(path, "SELECT count(*), group_concat(title) FROM Note").output;
    }
};

TEST_F(SaveIntegrity, AValueSQLiteRefusesFailsTheSaveNamingItsAttribute) {
    // Every connection of the store gets a length limit of 1000 bytes.
    OnEveryConnection limit([](sqlite3* db) { sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000); });
    // The container is opened after limit is constructed, so its connections get the 1000-byte
    // limit.
    auto container = openContainer(model, file);
    auto& context = *container->viewContext();
    const struct {
        const char* what;
        const char* attribute;  // named in the error
        std::function<void(ManagedObject&)> change;
    } cases[] = {
        {"a required string past the limit", "Note.title",
         [](ManagedObject& note) { note.setValue("title", std::string(2000, 'x')); }},
        {"binary data past the limit", "Note.body",
         [](ManagedObject& note) { note.setValue("body", Data(std::vector<std::uint8_t>(2000))); }},
        {"a row past the limit, each value within it", "Note",
         [](ManagedObject& note) {
             // 600 plus 600 bytes pass 1000 only together, so no single attribute can be blamed
             // and the error names just the entity.
             note.setValue("title", std::string(600, 'x'));
             note.setValue("body", Data(std::vector<std::uint8_t>(600)));
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from a title that fits, so only the case's own change pushes the row
        // past the limit.
        auto note = context.insertNewObject("Note");
        note->setValue("title", std::string("fits"));
        c.change(*note);
        const std::string error = errorOf([&] { context.save(); });
        EXPECT_NE(error.find(c.attribute), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(file.string()), std::string::npos) << c.what << ": " << error;
        // After a failed save the note is still pending and the file still holds no rows.
        EXPECT_TRUE(context.hasChanges()) << c.what;
        EXPECT_EQ(storedNotes(file), "0|\n") << c.what;
        // Saved once it fits, and the same object reads back as it was set.
        note->setValue("title", std::string("fits"));
        note->setValue("body", Data(std::vector<std::uint8_t>(10, 7)));
        context.save();
        EXPECT_EQ(storedNotes(file), "1|fits\n") << c.what;
        // Deleting the note and saving empties the table again, so the next case's checks start
        // from 0 rows.
        context.deleteObject(note);
        context.save();
    }
}

TEST_F(SaveIntegrity, NaNIsRefusedBySavesAndSortsAfterEveryNumber) {
    auto container = openContainer(model, file);
    auto& context = *container->viewContext();
    // One case is a NaN double, the other a date built from NaN. Each save must fail naming
    // Note.score or Note.created, and rollback drops the note so the next case starts clean.
    for (const auto& [attribute, value] :
         {std::pair<std::string, AttributeValue>{"score", std::nan("")},
          {"created", Date(std::nan(""))}}) {
        auto note = context.insert<Note>();
        note->setTitle("not a number");
        note->setValue(attribute, value);
        const std::string error = errorOf([&] { context.save(); });
        EXPECT_NE(error.find("Note." + attribute), std::string::npos) << error;
        EXPECT_TRUE(context.hasChanges()) << attribute;
        context.rollback();
    }
    EXPECT_EQ(storedNotes(file), "0|\n");

    // Sorted in memory, NaN comes after every number and equal to itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two NaNs, three finite numbers and positive infinity, none of them saved, so the fetch sorts
    // the six objects held in the context.
    for (double score : {2.0, nan, -1.0, nan, 3.0, std::numeric_limits<double>::infinity()}) {
        auto note = context.insert<Note>();
        note->setTitle(std::to_string(score));
        note->setValue("score", score);
    }
    FetchRequest request = FetchRequest::of<Note>();
    for (bool ascending : {true, false}) {
        request.sortDescriptors = std::vector<SortDescriptor>{{"score", ascending}};
        std::vector<double> scores;
        for (const auto& note : context.fetch(request))
            scores.push_back(*note->get<double>("score"));
        ASSERT_EQ(scores.size(), 6u);
        // Reversing the descending result lets one check cover both orders. Ascending must give
        // -1, 2, 3, inf, NaN, NaN; descending must give NaN, NaN, inf, 3, 2, -1.
        if (!ascending) std::reverse(scores.begin(), scores.end());
        EXPECT_EQ(std::vector<double>(scores.begin(), scores.begin() + 4),
                  (std::vector<double>{-1.0, 2.0, 3.0, std::numeric_limits<double>::infinity()}));
        EXPECT_TRUE(std::isnan(scores[4]) && std::isnan(scores[5]));
    }
    // compareAttributeValues ranks NaN above every number and equal to itself, which gives the
    // sort above a consistent order.
    EXPECT_TRUE(compareAttributeValues(1.0, nan) < 0);
    EXPECT_TRUE(compareAttributeValues(nan, 1.0) > 0);
    EXPECT_TRUE(compareAttributeValues(nan, nan) == 0);
}

TEST_F(SaveIntegrity, ASaveThatFailsOnItsSecondStoreKeepsOnlyWhatWasNotSaved) {
    // The commit after the next one fails, whichever store it is.
    static std::atomic<int> commitsBeforeFailure{0};
    OnEveryConnection hook([](sqlite3* db) {
        sqlite3_commit_hook(
            db,
            [](void*) -> int {
                // A commit hook that returns nonzero turns the commit into a rollback. With the
                // counter at 2, the first commit sees fetch_sub return 2 and goes through, the
                // second sees 1 and is rolled back, and later commits see 0 and go through.
                return commitsBeforeFailure.load() > 0 && commitsBeforeFailure.fetch_sub(1) == 1;
            },
            nullptr);
    });
    const auto tagsFile = directory.path() / "Tags.sqlite";
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    // Tag rows go to the tags file through the OnlyTags configuration; the store with no
    // configuration is where the Note rows end up.
    coordinator->addPersistentStore(sqliteStoreType, std::string("OnlyTags"), tagsFile);
    coordinator->addPersistentStore(sqliteStoreType, std::nullopt, file);
    auto context =
        ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::mainQueue, coordinator);
    std::vector<ObjectChanges> announced;
    auto subscription = context->didSave().connect(
        [&](const ObjectChanges& changes) { announced.push_back(changes); });
    for (int index = 0; index < 3; ++index) {
        const std::string title = "item" + std::to_string(index);
        context->insert<Note>()->setTitle(title);
        context->insertNewObject("Tag")->setValue("name", title);
    }

    // Set only after both stores are open, so the commits made while opening them go through.
    commitsBeforeFailure = 2;
    StoreError::Code code{};
    const std::string error = errorOf([&] { context->save(); }, &code);
    EXPECT_EQ(code, StoreError::storeSaveFailed) << error;
    const std::string notes = storedNotes(file);
    const std::string tags =
        pythonSql(tagsFile, "SELECT count(*), group_concat(name) FROM Tag").output;
    // One store took its rows, the other none; the context keeps just the rows not saved, and
    // the error names them.
    const bool notesFirst = notes == "3|item0,item1,item2\n";
    EXPECT_EQ(notesFirst ? tags : notes, "0|\n");
    EXPECT_EQ(notesFirst ? notes : tags, "3|item0,item1,item2\n");
    ASSERT_EQ(context->insertedObjects().size(), 3u);
    for (const auto& object : context->insertedObjects()) {
        EXPECT_EQ(object->entity().name, notesFirst ? "Tag" : "Note");
        // Every object still pending is named in the error by its URI, so a caller can tell what
        // was not saved.
        EXPECT_NE(error.find(object->objectID().uriRepresentation()), std::string::npos) << error;
    }
    // What was committed was announced, so other contexts learn of it.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].inserted.size(), 3u);

    // The retry writes only the three rows still pending. The final counts of 3 in each file show
    // the rows already committed were not inserted a second time.
    context->save();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(storedNotes(file), "3|item0,item1,item2\n");
    EXPECT_EQ(pythonSql(tagsFile, "SELECT count(*), group_concat(name) FROM Tag").output,
              "3|item0,item1,item2\n");
}

// A save takes every store's write lock before it writes; when it cannot have the second
// store's, it lets go of the first's, and the next save takes both.
TEST_F(SaveIntegrity, ASaveThatCannotLockItsSecondStoreLeavesTheFirstFree) {
    const auto tagsFile = directory.path() / "Tags.sqlite";
    // A 50 ms busy timeout makes a save that meets the other connection's lock give up quickly.
    const PropertyListDictionary waitBriefly{
        {std::string(sqlitePragmasOption), PropertyListDictionary{{"busy_timeout", 50}}}};
    // Locking each store in turn makes the locked store once the tags' and once the notes', so
    // both positions in the save are covered.
    for (const bool lockTags : {true, false}) {
        SCOPED_TRACE(lockTags ? "the tags' store locked" : "the notes' store locked");
        // Both files are removed at the start of each round, so the second round does not find the
        // first round's rows.
        for (const auto& path : {file, tagsFile}) removeStore(path);
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        coordinator->addPersistentStore(sqliteStoreType, std::string("OnlyTags"), tagsFile,
                                        waitBriefly);
        coordinator->addPersistentStore(sqliteStoreType, std::nullopt, file, waitBriefly);
        auto context = ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::mainQueue,
                                                  coordinator);
        context->insert<Note>()->setTitle("n");
        context->insertNewObject("Tag")->setValue("name", std::string("t"));

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((lockTags ? tagsFile : file).c_str(), &other), SQLITE_OK);
        // BEGIN EXCLUSIVE on a separate connection holds the file's write lock until the ROLLBACK
        // below.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        StoreError::Code code{};
        const std::string error = errorOf([&] { context->save(); }, &code);
        EXPECT_EQ(code, StoreError::storeLocked) << error;
        // The other connection's lock is released before the retry. The retry succeeding shows the
        // failed save kept no lock of its own on the other store.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        EXPECT_EQ(errorOf([&] { context->save(); }), "no error");
        // Exactly one row in each file after the retry shows the failed attempt wrote nothing to
        // either.
        EXPECT_EQ(storetest::sqlRows(file, "SELECT title FROM Note"), "n\n");
        EXPECT_EQ(storetest::sqlRows(tagsFile, "SELECT name FROM Tag"), "t\n");
    }
}

TEST_F(SaveIntegrity, AStoreFileRemovedWhileOpenFailsTheSave) {
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> remove;
    } cases[] = {
        {"deleted", [](const auto& path) { std::filesystem::remove(path); }},
        {"moved",
         [](const auto& path) { std::filesystem::rename(path, path.string() + ".moved"); }},
    };
    for (const auto& c : cases) {
        const auto path = directory.path() / (std::string(c.what) + ".sqlite");
        auto container = openContainer(model, path);
        auto& context = *container->viewContext();
        // One note is saved first, so the store has already written to the file before it is taken
        // away.
        insertNotes(context, {"before"});
        c.remove(path);
        context.insert<Note>()->setTitle("after");
        StoreError::Code code{};
        const std::string error = errorOf([&] { context.save(); }, &code);
        EXPECT_EQ(code, StoreError::storeSaveFailed) << c.what << ": " << error;
        EXPECT_NE(error.find(path.string()), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(context.hasChanges()) << c.what;
    }
}

TEST_F(SaveIntegrity, ATableChangedFromOutsideIsAnIncompatibleModelAtOpen) {
    // Each statement leaves a schema the model does not describe: a renamed, added or dropped
    // column, a dropped table, or a table recreated with name as BLOB.
    const char* const changes[] = {
        "ALTER TABLE Note RENAME COLUMN score TO points",
        "ALTER TABLE Note ADD COLUMN extra TEXT",
        "ALTER TABLE Note DROP COLUMN body",
        "DROP TABLE Tag",
        "DROP TABLE Tag; CREATE TABLE Tag (_pk INTEGER PRIMARY KEY AUTOINCREMENT, "
        "_version INTEGER NOT NULL, name BLOB)",
    };
    int index = 0;
    for (const std::string sql : changes) {
        // A fresh file for each change, numbered from 1, so no change starts from another's
        // leftovers.
        const auto path = directory.path() / ("Changed" + std::to_string(++index) + ".sqlite");
        {
            // The block closes the container before the table is changed, so none of the store's
            // connections is open at that point.
            auto container = openContainer(model, path);
            insertNotes(*container->viewContext(), {"kept"});
        }
        // SQLite itself changes the table, without the store (and at once: a Python process
        // takes seconds to start on a loaded machine).
        ASSERT_EQ(storetest::sqlRows(path, sql), "") << sql;
        // Equal checksums before and after the refused open show that it wrote nothing to the
        // file.
        const std::string before = storetest::checksum(path);
        StoreError::Code code{};
        const std::string error = errorOf([&] { openContainer(model, path); }, &code);
        EXPECT_EQ(code, StoreError::incompatibleModel) << sql << ": " << error;
        EXPECT_NE(error.find(path.string()), std::string::npos) << sql << ": " << error;
        EXPECT_EQ(storetest::checksum(path), before) << sql;
    }
}

TEST_F(SaveIntegrity, PragmaOptionsAreCheckedByNameAndByTheValueEachTakes) {
    auto withPragma = [](std::string name, PropertyListValue value) {
        return PropertyListDictionary{
            {std::string(sqlitePragmasOption),
             PropertyListDictionary{{std::move(name), std::move(value)}}}};
    };
    // Refused: unknown names, schema_version, the journal modes DELETE and memory, cache_size as a
    // fraction, as text with trailing characters or as a boolean, a busy_timeout far past any int,
    // and unknown synchronous and foreign_keys values.
    const struct {
        const char* name;
        PropertyListValue value;
    } refused[] = {
        {"no_such_pragma", 1},      {"schema_version", 5},  // known to SQLite, but it would corrupt
                                                            // the file
        {"journal_mode", "DELETE"}, {"journal_mode", "memory"}, {"cache_size", 1.5},
        {"cache_size", 1e-7},       {"cache_size", "12abc"},    {"cache_size", "1.5"},
        {"cache_size", true},       {"busy_timeout", 1e300},    {"synchronous", "sometimes"},
        {"synchronous", 4},         {"foreign_keys", 2},
    };
    {
        // A store with one saved row is written and closed before the refused opens, so every case
        // starts from the same bytes.
        auto container = openContainer(model, file);
        insertNotes(*container->viewContext(), {"kept"});
    }
    const std::string before = storetest::checksum(file);
    for (const auto& c : refused) {
        StoreError::Code code{};
        const std::string error =
            errorOf([&] { openContainer(model, file, withPragma(c.name, c.value)); }, &code);
        EXPECT_EQ(code, StoreError::invalidOption) << c.name << ": " << error;
        // Each refusal must leave the bytes as they were, so options are checked before the store
        // writes anything.
        EXPECT_EQ(storetest::checksum(file), before) << c.name;
    }
    // Accepted: a negative cache size, a whole-number double, a numeric string with a plus sign,
    // values in upper or lower case, synchronous as a word or a number, and user_version as a
    // string.
    const struct {
        const char* name;
        PropertyListValue value;
    } accepted[] = {
        {"journal_mode", "wal"},  {"cache_size", -4000},     {"cache_size", 2000.0},
        {"cache_size", "+100"},   {"synchronous", "normal"}, {"synchronous", 1},
        {"foreign_keys", true},   {"foreign_keys", "off"},   {"secure_delete", "fast"},
        {"temp_store", "MEMORY"}, {"busy_timeout", 250},     {"user_version", "7"},
    };
    for (const auto& c : accepted) {
        EXPECT_EQ(errorOf([&] { openContainer(model, file, withPragma(c.name, c.value)); }),
                  "no error")
            << c.name;
    }
    // Only the last accepted open sets user_version, to 7; journal_mode wal was set earlier and is
    // still reported.
    EXPECT_EQ(
        pythonSql(file, std::vector<std::string>{"PRAGMA user_version", "PRAGMA journal_mode"})
            .output,
        "7\nwal\n");
}

}  // namespace
}  // namespace platform
