// Opening a store of 1 000 000 rows against SQLite's own statements on a copy of the same file,
// in the same run (WAL, synchronous=FULL, both connections opened and closed within the clock):
// - an optional attribute added: the store's migration against ALTER TABLE ... ADD COLUMN;
// - an attribute with a default added, which every existing row takes: the store's migration
//   against ADD COLUMN ... DEFAULT;
// - nothing to migrate: the store's open against SQLite reading the metadata and the table's
//   columns (the file is not copied between these runs, which change nothing);
// - two releases opening one store by turns, the older lacking the attribute with a default
//   that the newer added: an open of each against SQLite reading the metadata and columns twice.
// Ratios raw/store; 1.0 is as fast as SQLite's own statements.
//
// Then a store written before stores kept their schema, whose fingerprint confirms nothing: its
// refusal, with 10, 40 and 200 attributes, against opening the same store with its schema
// recorded. Ratio recorded/refused; 1.0 is a refusal as quick as an open.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreError.h"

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

double timeRaw(const std::filesystem::path& file, const std::string& statements) {
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "opening raw SQLite");
    execute(db, "PRAGMA journal_mode = WAL");
    execute(db, "PRAGMA synchronous = FULL");
    execute(db, statements);
    sqlite3_close(db);
    return secondsSince(start);
}

// A store of one entity with `count` attributes, integers and booleans by turns, and one row.
std::shared_ptr<const platform::ManagedObjectModel> wideModel(int count) {
    using platform::AttributeType;
    platform::EntityDescription item{"Item", "", {}};
    for (int index = 0; index < count; ++index) {
        item.attributes.push_back({"a" + std::to_string(index),
                                   index % 2 ? AttributeType::boolean : AttributeType::integer16,
                                   true,
                                   {}});
    }
    return std::make_shared<const platform::ManagedObjectModel>(
        std::vector<platform::EntityDescription>{item});
}

// Opening the store: seconds, and whether the store refused it.
std::pair<double, bool> timeOpening(
    const std::filesystem::path& file,
    const std::shared_ptr<const platform::ManagedObjectModel>& model) {
    const auto start = Clock::now();
    bool refused = false;
    try {
        platform::PersistentStoreCoordinator coordinator(model);
        coordinator.addPersistentStore(platform::sqliteStoreType, std::nullopt, file);
    } catch (const platform::StoreError&) {
        refused = true;
    }
    return {secondsSince(start), refused};
}

void benchUnconfirmedFingerprints(const std::filesystem::path& directory) {
    std::printf("A store that kept no schema, its fingerprint unconfirmed (best of %d runs)\n",
                repetitions);
    for (const int count : {10, 40, 200}) {
        const auto model = wideModel(count);
        const auto recorded = directory / ("recorded" + std::to_string(count) + ".sqlite");
        const auto unconfirmed = directory / ("unconfirmed" + std::to_string(count) + ".sqlite");
        check(!timeOpening(recorded, model).second, "making a wide store");
        std::filesystem::copy_file(recorded, unconfirmed);
        sqlite3* db = nullptr;
        check(sqlite3_open(unconfirmed.c_str(), &db) == SQLITE_OK, "opening the wide store");
        execute(db,
                "DELETE FROM _metadata WHERE key IN ('schema', 'configuration'); UPDATE _metadata "
                "SET value = '0123456789abcdef' WHERE key = 'modelFingerprint'");
        sqlite3_close(db);
        double refusedIn = 1e9;
        double openedIn = 1e9;
        for (int run = 0; run < repetitions; ++run) {
            const auto [refusal, refused] = timeOpening(unconfirmed, model);
            check(refused, "refusing an unconfirmed fingerprint");
            const auto [open, failed] = timeOpening(recorded, model);
            check(!failed, "opening a wide store");
            refusedIn = std::min(refusedIn, refusal);
            openedIn = std::min(openedIn, open);
        }
        std::printf(
            "  %d attributes: refused in %.2f ms, opened with its schema recorded in "
            "%.2f ms, ratio recorded/refused %.2f\n",
            count, refusedIn * 1e3, openedIn * 1e3, openedIn / refusedIn);
    }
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
        {"an optional attribute",
         {"note", AttributeType::string, true, {}},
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
        std::printf("  %s: store %.2f ms, SQLite's own statements %.2f ms, ratio raw/store %.2f\n",
                    c.what, store * 1e3, raw * 1e3, raw / store);
    }
    double store = 1e9;
    double raw = 1e9;
    const auto model = modelWith(std::nullopt);
    for (int run = 0; run < 10 * repetitions; ++run) {
        store = std::min(store, timeStore(original, model));
        raw = std::min(raw, timeRaw(original, "SELECT * FROM _metadata; PRAGMA table_info(Item)"));
    }
    std::printf(
        "  nothing to migrate (best of %d runs): store %.2f ms, SQLite's own statements "
        "%.2f ms, ratio raw/store %.2f\n",
        10 * repetitions, store * 1e3, raw * 1e3, raw / store);
    // Two releases by turns on one store, the first lacking the required attribute with a
    // default that the second added: neither has anything to migrate.
    const auto newer = modelWith(cases[1].added);
    const auto shared = directory / "shared.sqlite";
    copyStore(original, shared);
    timeStore(shared, newer);
    double turns = 1e9;
    double rawTurns = 1e9;
    const std::string read = "SELECT * FROM _metadata; PRAGMA table_info(Item)";
    for (int run = 0; run < 10 * repetitions; ++run) {
        turns = std::min(turns, timeStore(shared, model) + timeStore(shared, newer));
        rawTurns = std::min(rawTurns, timeRaw(shared, read) + timeRaw(shared, read));
    }
    std::printf(
        "  two releases by turns, an open of each (best of %d runs): store %.2f ms, SQLite's "
        "own statements %.2f ms, ratio raw/store %.2f\n",
        10 * repetitions, turns * 1e3, rawTurns * 1e3, rawTurns / turns);
    benchUnconfirmedFingerprints(directory);
    std::filesystem::remove_all(directory);
    return 0;
}
