/*
 * Tests that the SQLite store keeps data correctly in real files and across processes. Rows must
 * read back through an outside reader and after reopening, every attribute type must round-trip,
 * and saves must survive an abrupt exit. Failed opens and saves must leave the file's checksum or
 * bytes unchanged. The StoreFiles fixture gives each test a temporary directory, the notes model
 * written into it and a store path. Two tests rerun this executable with a gtest filter and an
 * environment variable, so a helper test runs as the child process and skips itself otherwise.
 */
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"

namespace platform {
namespace {

using storetest::checksum;
using storetest::insertNotes;
using storetest::Note;
using storetest::noteTitles;
using storetest::openContainer;
using storetest::pythonSql;
using storetest::removeStore;
using testing::TemporaryDirectory;

class StoreFiles : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::shared_ptr<const ManagedObjectModel> model = storetest::loadNotesModel(directory.path());
    std::filesystem::path file = directory.path() / "Notes.sqlite";
};

TEST_F(StoreFiles, SavedObjectsAreInTheFileForAnIndependentReaderAndAfterReopening) {
    // Every test here depends on the fixture having loaded the model from its file.
    ASSERT_NE(model, nullptr);
    {
        auto container = openContainer(model, file);
        auto context = container->newBackgroundContext();
        insertNotes(*context, {"alpha", "beta", "gamma"});
        auto* tag = &*context->performAndWait([&] { return context->insertNewObject("Tag"); });
        context->performAndWait([&] {
            tag->setValue("name", std::string("work"));
            context->save();
        });
    }
    // A separate process reads the file, so the rows must be on disk, not just in the store's
    // connection. The titles ordered by rank show the ranks 0, 1 and 2 that insertNotes gave them,
    // and journal_mode reports wal.
    auto counted =
        pythonSql(file, {"SELECT count(*) FROM Note", "SELECT title, rank FROM Note ORDER BY rank",
                         "PRAGMA journal_mode"});
    ASSERT_EQ(counted.exitCode, 0) << counted.output;
    EXPECT_EQ(counted.output, "3\nalpha|0\nbeta|1\ngamma|2\nwal\n");

    {
        auto container = openContainer(model, file);
        auto context = container->newBackgroundContext();
        EXPECT_EQ(noteTitles(*context), (std::vector<std::string>{"alpha", "beta", "gamma"}));
        context->performAndWait([&] {
            auto notes = context->fetch<Note>(FetchRequest::of<Note>());
            for (const auto& note : notes) {
                // The rename and the delete go into one save; the third open must then find alpha
                // and beta 2, and the outside count must be 2.
                if (note->title() == "beta") note->setTitle("beta 2");
                if (note->title() == "gamma") context->deleteObject(note);
            }
            context->save();
        });
    }
    auto container = openContainer(model, file);
    EXPECT_EQ(noteTitles(*container->viewContext()), (std::vector<std::string>{"alpha", "beta 2"}));
    EXPECT_EQ(pythonSql(file, "SELECT count(*) FROM Note").output, "2\n");
}

TEST_F(StoreFiles, EveryAttributeTypeRoundTrips) {
    const UUID token;
    const Data body{0, 1, 2, 255};
    {
        auto container = openContainer(model, file);
        auto context = container->newBackgroundContext();
        context->performAndWait([&] {
            auto note = context->insertNewObject("Note");
            // Five bytes with an embedded NUL and both kinds of quote, built with an explicit
            // length because a C string would stop at the NUL.
            note->setValue("title", std::string("t\0x'\"", 5));
            note->setValue("rank", std::int64_t{-32768});
            // 0.1 has no exact binary form, so exact equality after the round trip shows no
            // precision was lost.
            note->setValue("score", 0.1);
            note->setValue("done", true);
            note->setValue("created", Date(123.5));
            note->setValue("body", body);
            note->setValue("token", token);
            context->save();
        });
    }
    auto container = openContainer(model, file);
    auto& context = *container->viewContext();
    auto notes = context.fetch(FetchRequest("Note"));
    ASSERT_EQ(notes.size(), 1u);
    const auto& note = *notes[0];
    EXPECT_EQ(note.get<std::string>("title"), std::string("t\0x'\"", 5));
    EXPECT_EQ(note.get<std::int64_t>("rank"), -32768);
    EXPECT_EQ(note.get<double>("score"), 0.1);
    EXPECT_EQ(note.get<bool>("done"), true);
    EXPECT_EQ(note.get<Date>("created"), Date(123.5));
    EXPECT_EQ(note.get<Data>("body"), body);
    EXPECT_EQ(note.get<UUID>("token"), token);
    // A value of the wrong type or range is refused when set.
    auto fresh = context.insertNewObject("Note");
    // These are refused at setValue, before any save: 1 << 40 is past rank's 32-bit range, a
    // double is the wrong type for title, and nothing is not an attribute of Note.
    EXPECT_THROW(fresh->setValue("rank", std::int64_t{1} << 40), StoreError);
    EXPECT_THROW(fresh->setValue("title", 3.0), StoreError);
    EXPECT_THROW(fresh->setValue("nothing", 3.0), StoreError);
}

// The helper half of the next test: saves in a process of its own and leaves without any
// clean-up (no destructors, no checkpoint).
TEST_F(StoreFiles, ChildSavesThenExits) {
    const char* target = std::getenv("QUILLARY_STORE_CHILD_FILE");
    if (target == nullptr)
        GTEST_SKIP() << "runs only as the child of SavesOfAProcessThatExitsAbruptlyStay";
    auto container = openContainer(model, target);
    insertNotes(*container->newBackgroundContext(), {"from", "the", "child"});
    // _exit skips destructors and atexit handlers, so the container is never closed. stdout is
    // flushed first so the parent still gets the child's output.
    std::fflush(stdout);
    _exit(0);
}

TEST_F(StoreFiles, SavesOfAProcessThatExitsAbruptlyStay) {
    // The variable is set only while the child runs and is cleared afterwards, so later tests in
    // this process do not see it.
    setenv("QUILLARY_STORE_CHILD_FILE", file.c_str(), 1);
    auto child = testing::runProcess(
        {testing::selfExecutable(), "--gtest_filter=StoreFiles.ChildSavesThenExits"});
    unsetenv("QUILLARY_STORE_CHILD_FILE");
    ASSERT_EQ(child.exitCode, 0) << child.output;
    auto container = openContainer(model, file);
    // The expected titles are sorted, not in the child's insertion order.
    EXPECT_EQ(noteTitles(*container->viewContext()),
              (std::vector<std::string>{"child", "from", "the"}));
}

TEST_F(StoreFiles, ErrorsLeaveTheFileAsItWas) {
    {
        auto container = openContainer(model, file);
        insertNotes(*container->newBackgroundContext(), {"kept"});
    }
    const std::string before = checksum(file);
    // Makes sure the checksum helper returned a full checksum and not empty text, so the equality
    // checks below actually compare something.
    ASSERT_EQ(before.size(), 64u);

    // A change that no migration infers: an attribute of another type.
    auto changedModel = storetest::notesModel();
    auto& tagAttributes =
        *(*changedModel.find("entities")->array())[1].dictionary()->find("attributes")->array();
    // Tag.name is retyped to binaryData while the file still stores it as a string.
    tagAttributes[0] = storetest::attribute("name", "binaryData");
    auto otherModel = ManagedObjectModel::fromPropertyList(changedModel);

    const struct {
        const char* what;
        std::function<void()> attempt;
        StoreError::Code code;
    } cases[] = {
        {"a model that changed since the store was written",
         [&] { openContainer(otherModel, file); }, StoreError::incompatibleModel},
        {"a pragma value with SQL in it",
         [&] {
             openContainer(
                 model, file,
                 PropertyListDictionary{
                     {std::string(sqlitePragmasOption),
                      PropertyListDictionary{{"journal_mode", "DELETE; DROP TABLE Note"}}}});
         },
         StoreError::invalidOption},
        {"a pragma name with SQL in it",
         [&] {
             openContainer(
                 model, file,
                 PropertyListDictionary{{std::string(sqlitePragmasOption),
                                         PropertyListDictionary{{"user_version = 7; --", 1}}}});
         },
         StoreError::invalidOption},
        {"a read-only option that is not a boolean",
         [&] {
             openContainer(
                 model, file,
                 PropertyListDictionary{{std::string(readOnlyPersistentStoreOption), "yes"}});
         },
         StoreError::invalidOption},
        {"a save to a read-only store",
         [&] {
             auto container = openContainer(
                 model, file,
                 PropertyListDictionary{{std::string(readOnlyPersistentStoreOption), true}});
             auto& context = *container->viewContext();
             EXPECT_EQ(noteTitles(context), std::vector<std::string>{"kept"});
             context.insert<Note>()->setTitle("refused");
             // Checks that the pending insert survives the refused save, then rethrows so the case
             // still sees storeReadOnly.
             try {
                 context.save();
             } catch (...) {
                 EXPECT_TRUE(context.hasChanges());
                 throw;
             }
         },
         StoreError::storeReadOnly},
        {"an unknown entity",
         [&] { openContainer(model, file)->viewContext()->insertNewObject("Nope"); },
         StoreError::unknownEntity},
        {"a fetch of an unknown entity",
         [&] { openContainer(model, file)->viewContext()->fetch(FetchRequest("Nope")); },
         StoreError::unknownEntity},
        {"a configuration the model does not have",
         [&] {
             // The error must come from addPersistentStore itself, because no context is made in
             // this case.
             PersistentStoreCoordinator coordinator(model);
             coordinator.addPersistentStore(sqliteStoreType, std::string("Nope"), file);
         },
         StoreError::invalidModel},
    };
    // The checksum is compared after each case, whether it threw or not, so no refused operation
    // may change the file.
    for (const auto& c : cases) {
        try {
            c.attempt();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.description();
        }
        EXPECT_EQ(checksum(file), before) << c.what;
    }
    // After all the cases, only the single row from the setup is left.
    EXPECT_EQ(pythonSql(file, "SELECT title FROM Note").output, "kept\n");
}

TEST_F(StoreFiles, AWriteProtectedFileIsRefusedForWritingAndReadWithTheOption) {
    // The superuser passes file permission checks, so write protection would not stop its opens.
    if (geteuid() == 0) GTEST_SKIP() << "write protection does not bind the superuser";
    {
        auto container = openContainer(model, file);
        insertNotes(*container->newBackgroundContext(), {"kept"});
    }
    // Only the owner may read the file, and no one may write it.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const std::string before = checksum(file);
    try {
        // Without the read-only option, the open must be refused rather than failing later at a
        // save.
        openContainer(model, file);
        ADD_FAILURE() << "opened a write-protected file for writing";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::storeReadOnly) << error.description();
    }
    auto reader = openContainer(
        model, file, PropertyListDictionary{{std::string(readOnlyPersistentStoreOption), true}});
    EXPECT_EQ(noteTitles(*reader->viewContext()), std::vector<std::string>{"kept"});
    // The reader is closed before the final checksum, so anything it does to the file is finished
    // by then.
    reader.reset();
    EXPECT_EQ(checksum(file), before);
}

// The helper half of the next test: reads the store named by the environment read-only where it
// lies (after making its directory a read-only file system, when asked) and prints its titles,
// or the error that refused it.
TEST_F(StoreFiles, ChildReadsTheStoreReadOnly) {
    const char* target = std::getenv("QUILLARY_STORE_READ_ONLY_FILE");
    if (target == nullptr)
        GTEST_SKIP() << "runs only as the child of TheReadOnlyOptionReadsAStoreOnReadOnlyMedia";
    const auto media = std::filesystem::path(target).parent_path();
    // Bind-mounts the directory onto itself and then remounts that bind read-only. This needs a
    // mount namespace of the child's own, which the unshare prefix gives it.
    if (std::getenv("QUILLARY_STORE_MOUNT_READ_ONLY") != nullptr) {
        ASSERT_EQ(mount(media.c_str(), media.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(nullptr, media.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                  0);
    }
    // The child prints its result either way and exits 0, so the parent tells a read from a
    // refusal by the printed line.
    try {
        auto reader = openContainer(
            model, target,
            PropertyListDictionary{{std::string(readOnlyPersistentStoreOption), true}});
        std::string titles;
        for (const auto& title : noteTitles(*reader->viewContext())) titles += title + ",";
        std::printf("titles: %s\n", titles.c_str());
    } catch (const StoreError& error) {
        std::printf("refused: %s\n", error.description().c_str());
    }
    std::fflush(stdout);
}

TEST_F(StoreFiles, TheReadOnlyOptionReadsAStoreOnReadOnlyMedia) {
    // Read-only media take a user the permissions bind or a read-only mount in a mount namespace
    // of the child's own. The superuser's permissions are not checked, so its child runs in a
    // user namespace of its own: still the owner of what the superuser owns (the build tree and
    // test files in folders only their owner may enter stay reachable), but without the
    // capabilities that pass over permissions.
    const bool superuser = geteuid() == 0;
    using std::filesystem::perms;
    // Full access for the owner and read and enter for group and others, so a child in another
    // user namespace can still reach the folders.
    const auto readable = perms::owner_all | perms::group_read | perms::group_exec |
                          perms::others_read | perms::others_exec;
    std::filesystem::permissions(directory.path(), readable);
    // "media" holds a store whose log was written into it; "unlogged" one whose write-ahead log
    // still holds saved changes, as a writer that stopped without closing leaves it.
    const auto media = directory.path() / "media";
    const auto store = media / "Notes.sqlite";
    const auto unlogged = directory.path() / "unlogged";
    const auto unloggedStore = unlogged / "Notes.sqlite";
    std::filesystem::create_directory(media);
    std::filesystem::create_directory(unlogged);
    {
        // The copy is taken while the container is still open, so the copied log holds the saved
        // rows. Closing the container afterwards writes the original's log into the file, and the
        // two asserts below check both results.
        auto container = openContainer(model, store);
        insertNotes(*container->newBackgroundContext(), {"alpha", "beta"});
        std::filesystem::copy_file(store, unloggedStore);
        std::filesystem::copy_file(store.string() + "-wal", unloggedStore.string() + "-wal");
    }
    ASSERT_FALSE(std::filesystem::exists(store.string() + "-wal"));
    ASSERT_GT(std::filesystem::file_size(unloggedStore.string() + "-wal"), 0u);
    const struct {
        const char* what;
        std::vector<std::string> prefix;  // runs the child
        bool mount;
    } ways[] = {
        {"a read-only directory",
         superuser ? std::vector<std::string>{"unshare", "--user", "--"} : std::vector<std::string>{},
         false},
        {"a read-only file system",
         superuser
             ? std::vector<std::string>{"unshare", "--mount", "--"}
             : std::vector<std::string>{"unshare", "--user", "--map-root-user", "--mount", "--"},
         true},
    };
    int ran = 0;
    for (const auto& way : ways) {
        for (const auto* folder : {&media, &unlogged}) {
            // For the directory way, the folders lose every write bit. For the mount way, the
            // permissions allow writing and the read-only mount alone blocks it.
            std::filesystem::permissions(
                *folder, way.mount ? readable
                                   : perms::owner_read | perms::owner_exec | perms::group_read |
                                         perms::group_exec | perms::others_read |
                                         perms::others_exec);
        }
        std::vector<std::string> probe = way.prefix;
        probe.push_back("true");
        // A prefix this machine cannot run skips that way instead of failing; an empty prefix
        // needs no probe.
        if (!way.prefix.empty() && testing::runProcess(probe).exitCode != 0) {
            std::printf("skipped %s: this machine cannot run %s\n", way.what,
                        way.prefix[0].c_str());
            continue;
        }
        ++ran;
        // Sets the variables only for this child and clears them afterwards, so the next child and
        // other tests start without them.
        auto readChild = [&](const std::filesystem::path& target) {
            std::vector<std::string> command = way.prefix;
            command.push_back(testing::selfExecutable());
            command.push_back("--gtest_filter=StoreFiles.ChildReadsTheStoreReadOnly");
            setenv("QUILLARY_STORE_READ_ONLY_FILE", target.c_str(), 1);
            if (way.mount) setenv("QUILLARY_STORE_MOUNT_READ_ONLY", "1", 1);
            auto child = testing::runProcess(command);
            unsetenv("QUILLARY_STORE_READ_ONLY_FILE");
            unsetenv("QUILLARY_STORE_MOUNT_READ_ONLY");
            return child;
        };
        // The store whose log was already written into the file must read as alpha and beta
        // without any write.
        const auto child = readChild(store);
        EXPECT_EQ(child.exitCode, 0) << way.what << ":\n" << child.output;
        EXPECT_NE(child.output.find("titles: alpha,beta,\n"), std::string::npos) << way.what
                                                                                 << ":\n"
                                                                                 << child.output;
        // The log cannot be read there: the message says why and what to do.
        const auto refused = readChild(unloggedStore);
        // A refused read also exits 0, because the child prints the refusal; the parts of its
        // message are checked below.
        EXPECT_EQ(refused.exitCode, 0) << way.what << ":\n" << refused.output;
        for (const std::string& part :
             {"refused: Cannot read the store at " + unloggedStore.string(),
              std::string("write-ahead log"), std::string("read-only media"),
              std::string("Open the store once where it can be written")}) {
            EXPECT_NE(refused.output.find(part), std::string::npos) << way.what << ":\n"
                                                                    << refused.output;
        }
    }
    // Write access is given back so the temporary directory can be removed.
    std::filesystem::permissions(media, perms::owner_all);
    std::filesystem::permissions(unlogged, perms::owner_all);
    // ran counts the ways that actually ran; if none did, the test is skipped instead of passing
    // without any checks.
    if (ran == 0) GTEST_SKIP() << "this machine offers no read-only media to a child process";
}

TEST_F(StoreFiles, FilesThatAreNoStoreAreRefusedUntouched) {
    const struct {
        const char* what;
        std::string bytes;
        StoreError::Code code;
    } cases[] = {
        {"random bytes", std::string(4096, '\x5a'), StoreError::storeOpenFailed},
        {"a damaged header", "SQLite format 3" + std::string(4081, '\x01'),
         StoreError::storeOpenFailed},
    };
    for (const auto& c : cases) {
        testing::writeFile(file, c.bytes);
        try {
            openContainer(model, file);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.description();
        }
        // The bytes must read back exactly as written, so a refused open neither repairs nor
        // reformats the file.
        EXPECT_EQ(testing::readFile(file), c.bytes) << c.what;
    }
    // A SQLite database that some other program wrote is not taken over either.
    removeStore(file);
    // Another process writes a database with a Note table that the store did not create.
    ASSERT_EQ(pythonSql(file, "CREATE TABLE Note (x)").exitCode, 0);
    const std::string foreign = testing::readFile(file);
    // Refused even though the table's name matches an entity.
    EXPECT_THROW(openContainer(model, file), StoreError);
    EXPECT_EQ(testing::readFile(file), foreign);
}

TEST_F(StoreFiles, AStoreLockedByAnotherWriterFailsTheSaveAndKeepsTheChanges) {
    // The short busy timeout makes the blocked save fail quickly instead of waiting.
    auto container =
        openContainer(model, file,
                      PropertyListDictionary{{std::string(sqlitePragmasOption),
                                              PropertyListDictionary{{"busy_timeout", 50}}}});
    auto& context = *container->viewContext();
    context.insert<Note>()->setTitle("waiting");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        context.save();
        ADD_FAILURE() << "saved under another writer's lock";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::storeLocked) << error.description();
    }
    // The refused save keeps the insert pending; once the lock is released, the next save writes
    // it.
    EXPECT_TRUE(context.hasChanges());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    context.save();
    EXPECT_EQ(pythonSql(file, "SELECT title FROM Note").output, "waiting\n");
}

TEST_F(StoreFiles, InMemoryStoreNeverTouchesItsURLAndOptionsReachTheFile) {
    // A path in the temporary directory that the in-memory store must never create.
    const auto ignored = directory.path() / "dev-null-stand-in";
    // No options, and the in-memory store type instead of the default.
    auto memory = openContainer(model, ignored, std::nullopt, inMemoryStoreType);
    insertNotes(*memory->viewContext(), {"volatile"});
    EXPECT_EQ(noteTitles(*memory->viewContext()), std::vector<std::string>{"volatile"});
    EXPECT_FALSE(std::filesystem::exists(ignored));

    // This open only needs to succeed; the reads below show the options reached the file.
    auto container = openContainer(
        model, file,
        PropertyListDictionary{
            {std::string(sqlitePragmasOption), PropertyListDictionary{{"user_version", 42}}},
            {std::string(sqliteAnalyzeOption), true},
            {std::string(sqliteManualVacuumOption), true}});
    // ANALYZE leaves its statistics table behind.
    EXPECT_EQ(pythonSql(file,
                        std::vector<std::string>{
                            "PRAGMA user_version",
                            "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"})
                  .output,
              "42\n1\n");
}

TEST_F(StoreFiles, DefaultDescriptionIsAFileNamedAfterTheContainerInTheDataDirectory) {
    // XDG_DATA_HOME points the data directory into the temporary one. It is cleared only after the
    // container and the expected path have both been built.
    setenv("XDG_DATA_HOME", directory.path().c_str(), 1);
    PersistentContainer container("Journal", model);
    // The expected path is the data directory, then this executable's file name, then the
    // container name with .sqlite added.
    const auto expected = directory.path() /
                          std::filesystem::read_symlink("/proc/self/exe").filename() /
                          "Journal.sqlite";
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(container.persistentStoreDescriptions().size(), 1u);
    EXPECT_EQ(container.persistentStoreDescriptions()[0].url, expected);
    std::exception_ptr failure;
    // The callback keeps the error given for the store; a null exception_ptr means the store
    // loaded.
    container.loadPersistentStores([&](const auto&, std::exception_ptr error) { failure = error; });
    EXPECT_EQ(failure, nullptr);
    // Loading creates the file, and with it the folder named after the executable.
    EXPECT_TRUE(std::filesystem::exists(expected));
}

TEST_F(StoreFiles, ConfigurationsPutEntitiesInTheirStore) {
    PersistentStoreCoordinator coordinator(model);
    auto tags = coordinator.addPersistentStore(sqliteStoreType, std::string("OnlyTags"), file);
    // The OnlyTags store holds only Tag, the one entity in that configuration.
    ASSERT_EQ(tags->entities().size(), 1u);
    auto context = ManagedObjectContext::make(
        ManagedObjectContext::ConcurrencyType::mainQueue,
        std::shared_ptr<PersistentStoreCoordinator>(&coordinator, [](auto*) {}));
    context->insertNewObject("Tag")->setValue("name", std::string("t"));
    context->save();
    context->insertNewObject("Note")->setValue("title", std::string("n"));
    // This coordinator has no store for Note, so saving the note throws; the tag saved earlier
    // stays.
    EXPECT_THROW(context->save(), StoreError);
    // Only the Tag table exists in the file; no Note table was ever created.
    EXPECT_EQ(
        pythonSql(file, "SELECT name FROM sqlite_master WHERE name IN ('Note', 'Tag')").output,
        "Tag\n");
}

}  // namespace
}  // namespace platform
