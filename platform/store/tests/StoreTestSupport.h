#pragma once

// A small model of notes and tags, written as a real model file, and the ways tests read a store
// file without going through the store.

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/formats/PropertyListSerialization.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentContainer.h"
#include "platform/testing/TestSupport.h"

namespace platform::storetest {

inline PropertyListDictionary attribute(std::string name, std::string type, bool optional = true) {
    return PropertyListDictionary{
        {"name", std::move(name)}, {"type", std::move(type)}, {"optional", optional}};
}

// Note: title (string, required), rank (integer32, default 0), score (double), done (boolean),
// created (date), body (binary data), token (uuid). Tag: name (string).
inline PropertyListDictionary notesModel() {
    PropertyListDictionary rank = attribute("rank", "integer32");
    rank.set("default", 0);
    PropertyListArray noteAttributes{
        attribute("title", "string", false), rank,
        attribute("score", "double"),        attribute("done", "boolean"),
        attribute("created", "date"),        attribute("body", "binaryData"),
        attribute("token", "uuid")};
    return PropertyListDictionary{
        {"entities",
         PropertyListArray{
             PropertyListDictionary{
                 {"name", "Note"}, {"class", "Note"}, {"attributes", noteAttributes}},
             PropertyListDictionary{{"name", "Tag"},
                                    {"attributes", PropertyListArray{attribute("name", "string")}}},
         }},
        {"configurations", PropertyListDictionary{{"OnlyTags", PropertyListArray{"Tag"}}}},
    };
}

inline std::filesystem::path writeModel(const std::filesystem::path& directory,
                                        const PropertyListDictionary& model,
                                        const std::string& name = "Notes") {
    auto path = directory / (name + ".momd");
    auto bytes = serializePropertyList(model);
    testing::writeFile(path, std::string(bytes.bytes().begin(), bytes.bytes().end()));
    return path;
}

inline std::shared_ptr<const ManagedObjectModel> loadNotesModel(
    const std::filesystem::path& directory) {
    return ManagedObjectModel::load(writeModel(directory, notesModel()));
}

// Runs each SQL statement on the file with Python's sqlite3 module (one interpreter for all) and
// returns what they print, rows as "a|b" lines, or the error text with a non-zero exit code.
inline testing::ProcessResult pythonSql(const std::filesystem::path& file,
                                        const std::vector<std::string>& statements) {
    static const char* script = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for sql in sys.argv[2:]:
    for row in db.execute(sql):
        print('|'.join('' if v is None else str(v) for v in row))
db.commit()
)PY";
    std::vector<std::string> arguments{file.string()};
    arguments.insert(arguments.end(), statements.begin(), statements.end());
    return testing::runPython(script, arguments);
}

inline testing::ProcessResult pythonSql(const std::filesystem::path& file, const std::string& sql) {
    return pythonSql(file, std::vector<std::string>{sql});
}

// The rows of the statements, "a|b" a line, read by SQLite itself from the file at its absolute
// path (plainly a path, never a URI) without the store.
inline std::string sqlRows(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    // A store's last connection may still be closing on a pool thread, holding its lock a
    // moment longer: waited for, as another program of the user's would.
    sqlite3_busy_timeout(db, 60'000);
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

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Whether a descriptor of this process is open on the store file, its write-ahead log or its
// shared memory, or on one of them already removed.
inline bool heldOpen(const std::filesystem::path& file) {
    std::error_code error;
    const std::string store = std::filesystem::weakly_canonical(file, error).string();
    if (error) return false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;  // a descriptor closed meanwhile
        std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        if (unreadable || !target.starts_with(store)) continue;
        if (target.ends_with(" (deleted)")) target.resize(target.size() - 10);
        const std::string_view suffix = std::string_view(target).substr(store.size());
        if (suffix.empty() || suffix == "-wal" || suffix == "-shm") return true;
    }
    return false;
}

// Whether, within the deadline, this process has let go of the store. A store closes once the
// last context, object or queued block holding its coordinator lets go, which may be a moment
// after the test let go of its own, on the thread that ran the block.
inline bool waitUntilLetGo(const std::filesystem::path& file) {
    return testing::pollUntil([&] { return !heldOpen(file); });
}

// Whether, within the deadline, the store file alone holds the whole store: nothing waits in its
// write-ahead log. The last connection to close writes the log back into the file and removes it
// (one opened read-only may leave it, empty).
inline bool waitUntilClosed(const std::filesystem::path& file) {
    return testing::pollUntil([&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(file.string() + "-wal", error);
        return error ? !std::filesystem::exists(file.string() + "-wal") : size == 0;
    });
}

// Removes a store with its log and shared memory, for a test to make another at the same path,
// once this process has let go of it. Removed while a connection closing late still holds it,
// the files it then removes or writes by their names would be the new store's.
inline void removeStore(const std::filesystem::path& file) {
    EXPECT_TRUE(waitUntilLetGo(file)) << file << " stayed open";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(file.string() + suffix);
    }
}

// The SHA-256 of the closed store file, from Debian's sha256sum: tells that a refused open left
// it as it was.
inline std::string checksum(const std::filesystem::path& file) {
    EXPECT_TRUE(waitUntilClosed(file)) << file << " stayed open";
    return testing::runProcess({"sha256sum", file.string()}).output.substr(0, 64);
}

class Note : public ManagedObject {
public:
    static constexpr std::string_view entityName = "Note";
    std::string title() const { return get<std::string>("title").value_or(""); }
    void setTitle(std::string title) { setValue("title", std::move(title)); }
    std::int64_t rank() const { return get<std::int64_t>("rank").value_or(-1); }
    void setRank(std::int64_t rank) { setValue("rank", rank); }
};

// A container on a SQLite file in the directory (or an in-memory store), loaded at once.
inline std::unique_ptr<PersistentContainer> openContainer(
    const std::shared_ptr<const ManagedObjectModel>& model, const std::filesystem::path& file,
    std::optional<PropertyListDictionary> options = std::nullopt,
    std::string_view type = sqliteStoreType) {
    auto container = std::make_unique<PersistentContainer>("Notes", model);
    auto& description = container->persistentStoreDescriptions().front();
    description.url = file;
    description.type = std::string(type);
    description.options = std::move(options);
    std::exception_ptr failure;
    container->loadPersistentStores(
        [&](const auto&, std::exception_ptr error) { failure = error; });
    if (failure) std::rethrow_exception(failure);
    return container;
}

// Points $XDG_DATA_HOME (the container's default directory) somewhere else for one test.
class DataHome {
public:
    explicit DataHome(const std::filesystem::path& path) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) previous_ = old;
        setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataHome() {
        if (previous_) {
            setenv("XDG_DATA_HOME", previous_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }

private:
    std::optional<std::string> previous_;
};

// Inserts notes with these titles (rank = position) and saves, on the context's queue.
inline void insertNotes(ManagedObjectContext& context, const std::vector<std::string>& titles) {
    context.performAndWait([&] {
        std::int64_t rank = 0;
        for (const auto& title : titles) {
            auto note = context.insert<Note>();
            note->setTitle(title);
            note->setRank(rank++);
        }
        context.save();
    });
}

// The titles of every note, sorted by title, read through the context.
inline std::vector<std::string> noteTitles(ManagedObjectContext& context) {
    return context.performAndWait([&] {
        FetchRequest request = FetchRequest::of<Note>();
        request.sortDescriptors = std::vector<SortDescriptor>{{"title", true}};
        std::vector<std::string> titles;
        for (const auto& note : context.fetch<Note>(request)) titles.push_back(note->title());
        return titles;
    });
}

}  // namespace platform::storetest
