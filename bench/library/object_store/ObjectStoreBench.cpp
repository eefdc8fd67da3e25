// Insert-and-save and sorted fetch of 100 000 objects through the object store, against raw
// SQLite doing the same work with prepared statements in one transaction, in the same run and
// on the same kind of file (WAL, synchronous=FULL). Prints both times and the ratio raw/store
// (1.0: as fast as raw SQLite).

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/store/PersistentContainer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int objectCount = 100000;
constexpr int repetitions = 3;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Times {
    double insert = 0;
    double fetch = 0;
};

std::vector<std::int64_t> ranks() {
    std::mt19937_64 random(7);
    std::vector<std::int64_t> values(objectCount);
    for (auto& value : values) value = static_cast<std::int64_t>(random() % 1000000);
    return values;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "object store bench: %s failed\n", what);
        std::exit(1);
    }
}

Times measureStore(const std::filesystem::path& file, const std::vector<std::int64_t>& rankValues) {
    using namespace platform;
    auto model = std::make_shared<const ManagedObjectModel>(
        std::vector<EntityDescription>{{"Item",
                                        "",
                                        {{"title", AttributeType::string, false, {}},
                                         {"rank", AttributeType::integer64, false, {}},
                                         {"score", AttributeType::double_, true, {}}}}});
    Times times;
    {
        PersistentContainer container("Bench", model);
        container.persistentStoreDescriptions().front().url = file;
        container.loadPersistentStores(
            [](const auto&, std::exception_ptr error) { check(!error, "loading the store"); });
        auto context = container.newBackgroundContext();
        const auto start = Clock::now();
        context->performAndWait([&] {
            for (int index = 0; index < objectCount; ++index) {
                auto item = context->insertNewObject("Item");
                item->setValue("title", "item " + std::to_string(index));
                item->setValue("rank", rankValues[static_cast<std::size_t>(index)]);
                item->setValue("score", index * 0.5);
            }
            context->save();
        });
        times.insert = secondsSince(start);
    }
    PersistentContainer container("Bench", model);
    container.persistentStoreDescriptions().front().url = file;
    container.loadPersistentStores(
        [](const auto&, std::exception_ptr error) { check(!error, "reopening the store"); });
    auto context = container.newBackgroundContext();
    const auto start = Clock::now();
    std::size_t fetched = context->performAndWait([&] {
        FetchRequest request("Item");
        request.sortDescriptors = std::vector<SortDescriptor>{{"rank", true}};
        return context->fetch(request).size();
    });
    times.fetch = secondsSince(start);
    check(fetched == objectCount, "fetching every object");
    return times;
}

Times measureRaw(const std::filesystem::path& file, const std::vector<std::int64_t>& rankValues) {
    Times times;
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "opening raw SQLite");
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(
        db,
        "CREATE TABLE Item (pk INTEGER PRIMARY KEY AUTOINCREMENT, version INTEGER NOT NULL, "
        "title TEXT, rank INTEGER, score REAL)",
        nullptr, nullptr, nullptr);
    auto start = Clock::now();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Item (version, title, rank, score) VALUES (1, ?, ?, ?)", -1,
                       &insert, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int index = 0; index < objectCount; ++index) {
        const std::string title = "item " + std::to_string(index);
        sqlite3_bind_text(insert, 1, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, rankValues[static_cast<std::size_t>(index)]);
        sqlite3_bind_double(insert, 3, index * 0.5);
        check(sqlite3_step(insert) == SQLITE_DONE, "a raw insert");
        sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "the raw commit");
    sqlite3_finalize(insert);
    times.insert = secondsSince(start);

    struct Row {
        std::int64_t pk;
        std::int64_t version;
        std::string title;
        std::int64_t rank;
        double score;
    };
    start = Clock::now();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT pk, version, title, rank, score FROM Item ORDER BY rank", -1,
                       &select, nullptr);
    std::vector<Row> rows;
    while (sqlite3_step(select) == SQLITE_ROW) {
        rows.push_back(Row{sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1),
                           reinterpret_cast<const char*>(sqlite3_column_text(select, 2)),
                           sqlite3_column_int64(select, 3), sqlite3_column_double(select, 4)});
    }
    sqlite3_finalize(select);
    times.fetch = secondsSince(start);
    check(rows.size() == objectCount, "the raw fetch");
    sqlite3_close(db);
    return times;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/quillary-store-bench-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "making a temporary directory");
    const std::filesystem::path directory = pattern;
    const auto rankValues = ranks();
    Times best{1e9, 1e9};
    Times bestRaw{1e9, 1e9};
    for (int run = 0; run < repetitions; ++run) {
        const auto storeFile = directory / ("store" + std::to_string(run) + ".sqlite");
        const auto rawFile = directory / ("raw" + std::to_string(run) + ".sqlite");
        Times store = measureStore(storeFile, rankValues);
        Times raw = measureRaw(rawFile, rankValues);
        best = {std::min(best.insert, store.insert), std::min(best.fetch, store.fetch)};
        bestRaw = {std::min(bestRaw.insert, raw.insert), std::min(bestRaw.fetch, raw.fetch)};
    }
    std::filesystem::remove_all(directory);
    std::printf("Object store, %d objects (best of %d runs)\n", objectCount, repetitions);
    std::printf(
        "  insert + save:  store %.3f s, raw SQLite %.3f s, ratio raw/store %.2f (target >= "
        "0.25)\n",
        best.insert, bestRaw.insert, bestRaw.insert / best.insert);
    std::printf(
        "  fetch sorted:   store %.3f s, raw SQLite %.3f s, ratio raw/store %.2f (target >= "
        "0.25)\n",
        best.fetch, bestRaw.fetch, bestRaw.fetch / best.fetch);
    return 0;
}
