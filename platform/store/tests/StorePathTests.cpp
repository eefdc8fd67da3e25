#include <sqlite3.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"

namespace platform {
namespace {

using storetest::insertNotes;
using storetest::noteTitles;
using storetest::openContainer;
using testing::TemporaryDirectory;

// The names a directory holds, its subdirectories' entries as "sub/name".
std::set<std::string> namesIn(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        names.insert(std::filesystem::relative(entry.path(), directory).string());
    }
    return names;
}

int countNotes(const std::filesystem::path& absolute) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(absolute.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Note", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Runs with the working directory changed, and changes it back however it ends.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

TEST(StorePaths, EveryCharacterOfARelativeOrAbsolutePathNamesTheFile) {
    // SQLite reads a name beginning with "file:" as a URI: a relative file, an in-memory
    // database, query parameters and a fragment.
    const char* const names[] = {
        "file:notes.sqlite",        "file:t.sqlite?mode=memory", "file:u.sqlite?mode=ro",
        "file:v.sqlite#fragment",   "a?b#c.sqlite",              "percent%41%2F%.sqlite",
        "file:dir/w?x=1.sqlite",    "file:///x.sqlite",          "plain.sqlite",
    };
    for (const bool relative : {true, false}) {
        for (const std::string name : names) {
            SCOPED_TRACE(std::string(relative ? "relative " : "absolute ") + name);
            TemporaryDirectory directory;
            auto model = storetest::loadNotesModel(directory.path());
            const auto expected = directory.path() / name;
            const std::filesystem::path path = relative ? std::filesystem::path(name) : expected;
            {
                WorkingDirectory inside(directory.path());
                auto container = openContainer(model, path);
                insertNotes(*container->newBackgroundContext(), {"kept", "too"});
                EXPECT_EQ(container->persistentStoreCoordinator()->persistentStores()[0]->url(),
                          path);
            }
            ASSERT_TRUE(std::filesystem::is_regular_file(expected));
            // Its log and shared-memory file go when the store's last connection closes, which
            // may be a moment after the container has gone.
            EXPECT_TRUE(storetest::waitUntilClosed(expected));
            // Only the store's own file was made, beside the model.
            std::set<std::string> made = namesIn(directory.path());
            made.erase("Notes.momd");
            const auto normal = std::filesystem::path(name).lexically_normal();
            for (auto parent = normal.parent_path(); !parent.empty();
                 parent = parent.parent_path()) {
                made.erase(parent.string());
            }
            EXPECT_EQ(made, std::set<std::string>{normal.string()});
            // SQLite itself, given the absolute path (never read as a URI), finds the rows there.
            EXPECT_EQ(countNotes(expected), 2);
            WorkingDirectory inside(directory.path());
            auto again = openContainer(model, path);
            EXPECT_EQ(noteTitles(*again->viewContext()),
                      (std::vector<std::string>{"kept", "too"}));
        }
    }
}

// SQLite opens no file whose path, with "-journal" after it, passes its file-system layer's
// limit, and says only that it cannot open the file.
TEST(StorePaths, APathLongerThanSQLiteTakesIsRefusedNamingTheCause) {
    TemporaryDirectory directory;
    auto model = storetest::loadNotesModel(directory.path());
    const std::size_t longest = static_cast<std::size_t>(sqlite3_vfs_find(nullptr)->mxPathname - 8);
    auto pathOf = [&](std::size_t length) {
        std::filesystem::path path = directory.path();
        while (length - path.string().size() > 101) path /= std::string(99, 'd');
        std::filesystem::create_directories(path);
        return path / std::string(length - path.string().size() - 1, 'f');
    };
    const auto fits = pathOf(longest);
    ASSERT_EQ(fits.string().size(), longest);
    insertNotes(*openContainer(model, fits)->viewContext(), {"kept"});
    EXPECT_EQ(countNotes(fits), 1);

    const auto tooLong = pathOf(longest + 1);
    ASSERT_EQ(tooLong.string().size(), longest + 1);
    sqlite3* db = nullptr;
    EXPECT_EQ(
        sqlite3_open_v2(tooLong.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_CANTOPEN);
    sqlite3_close(db);
    try {
        openContainer(model, tooLong);
        ADD_FAILURE() << "no error";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::storeOpenFailed);
        EXPECT_EQ(error.description(), "Cannot open the store at " + tooLong.string() +
                                           ": its path is " + std::to_string(longest + 1) +
                                           " bytes long, and SQLite opens no file whose path is "
                                           "longer than " +
                                           std::to_string(longest) + " bytes");
    }
    EXPECT_FALSE(std::filesystem::exists(tooLong));
}

}  // namespace
}  // namespace platform
