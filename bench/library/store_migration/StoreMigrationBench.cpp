// Opening a store of 1 000 000 rows whose model gained an attribute since it was written,
// against SQLite's own ALTER TABLE ... ADD COLUMN on a copy of the same file, in the same run
// (WAL, synchronous=FULL, both connections opened and closed within the clock):
// - an optional attribute: the store's migration against ADD COLUMN;
// - an attribute with a default, which every existing row takes: the store's migration against
//   ADD COLUMN ... DEFAULT.
// Ratios raw/store; 1.0 is as fast as SQLite's own statement.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/PersistentStoreCoordinator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rows = 1000000;
constexpr int repetitions = 5;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "store migration bench: %s failed\n", what);
        std::exit(1);
    }
}

void execute(sqlite3* db, const std::string& sql) {
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sql.c_str());
}

std::vector<platform::EntityDescription> itemEntities() {
    using namespace platform;
    return {{"Item",
             "",
             {{"title", AttributeType::string, false, {}},
              {"rank", AttributeType::integer64, false, {}},
              {"score", AttributeType::double_, true, {}}}}};
}

std::shared_ptr<const platform::ManagedObjectModel> modelWith(
    std::optional<platform::AttributeDescription> added) {
    auto entities = itemEntities();
    if (added) entities[0].attributes.push_back(*added);
    return std::make_shared<const platform::ManagedObjectModel>(std::move(entities));
}

// A store of the first model with `rows` rows, written through SQLite in one transaction.
void writeFirstVersion(const std::filesystem::path& file) {
    {
        platform::PersistentStoreCoordinator coordinator(modelWith(std::nullopt));
        coordinator.addPersistentStore(platform::sqliteStoreType, std::nullopt, file);
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "opening the first version");
    execute(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Item (_version, title, rank, score) VALUES (1, ?, ?, ?)",
                             -1, &insert, nullptr) == SQLITE_OK,
          "preparing the insert");
    for (int row = 0; row < rows; ++row) {
        const std::string title = "item " + std::to_string(row);
        sqlite3_bind_text(insert, 1, title.c_str(), static_cast<int>(title.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, static_cast<std::int64_t>(row) * 7919 % rows);
        sqlite3_bind_double(insert, 3, row * 0.5);
        check(sqlite3_step(insert) == SQLITE_DONE, "inserting");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    execute(db, "COMMIT");
    execute(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

void copyStore(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(to.string() + suffix);
    }
    std::filesystem::copy_file(from, to);
}

double timeStore(const std::filesystem::path& file,
                 const std::shared_ptr<const platform::ManagedObjectModel>& model) {
    const auto start = Clock::now();
    {
        platform::PersistentStoreCoordinator coordinator(model);
        coordinator.addPersistentStore(
            platform::sqliteStoreType, std::nullopt, file,
            platform::PropertyListDictionary{
                {std::string(platform::migratePersistentStoresAutomaticallyOption), true},
                {std::string(platform::inferMappingModelAutomaticallyOption), true}});
    }
    return secondsSince(start);
}

double timeRaw(const std::filesystem::path& file, const std::string& alter) {
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "opening raw SQLite");
    execute(db, "PRAGMA journal_mode = WAL");
    execute(db, "PRAGMA synchronous = FULL");
    execute(db, alter);
    sqlite3_close(db);
    return secondsSince(start);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/quillary-migration-bench-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "making a temporary directory");
    const std::filesystem::path directory = pattern;
    const auto original = directory / "original.sqlite";
    writeFirstVersion(original);

    using platform::AttributeType;
    const struct {
        const char* what;
        platform::AttributeDescription added;
        std::string alter;
    } cases[] = {
        {"an optional attribute", {"note", AttributeType::string, true, {}},
         "ALTER TABLE Item ADD COLUMN note TEXT"},
        {"an attribute with a default",
         {"priority", AttributeType::integer64, false, std::int64_t{5}},
         "ALTER TABLE Item ADD COLUMN priority INTEGER DEFAULT 5"},
    };
    std::printf("Store migration, %d rows (best of %d runs)\n", rows, repetitions);
    for (const auto& c : cases) {
        const auto model = modelWith(c.added);
        double store = 1e9;
        double raw = 1e9;
        for (int run = 0; run < repetitions; ++run) {
            const auto storeFile = directory / "store.sqlite";
            const auto rawFile = directory / "raw.sqlite";
            copyStore(original, storeFile);
            copyStore(original, rawFile);
            // Alternate which goes first, so neither always meets a warmer cache.
            if (run % 2 == 0) {
                store = std::min(store, timeStore(storeFile, model));
                raw = std::min(raw, timeRaw(rawFile, c.alter));
            } else {
                raw = std::min(raw, timeRaw(rawFile, c.alter));
                store = std::min(store, timeStore(storeFile, model));
            }
        }
        std::printf("  %s: store %.3f s, SQLite's ALTER TABLE %.3f s, ratio raw/store %.2f\n",
                    c.what, store, raw, raw / store);
    }
    std::filesystem::remove_all(directory);
    return 0;
}
