// The object store against raw SQLite doing the same work with prepared statements, in the same
// run and on the same kind of file (WAL, synchronous=FULL):
// - counting 1 000 000 rows: a count request against SELECT count(*) (ratio raw/store; 1.0 is
//   as fast as raw SQLite);
// - fetching those 1 000 000 rows and letting go of them: the process's resident memory before
//   the fetch, at its peak, and after the results are dropped (after/before);
// - insert-and-save and a sorted fetch of 100 000 objects (ratio raw/store), the objects let go
//   of after the clock stops as the raw rows are;
// - a fetched-results controller watching 100 000 objects on the main queue while another
//   context saves one changed object at a time: the main queue's time per save.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "platform/store/FetchedResultsController.h"
#include "platform/store/PersistentContainer.h"
#include "platform/tasks/MainExecutor.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int objectCount = 100000;
constexpr int countedRows = 1000000;
constexpr int repetitions = 3;
constexpr int watchedSaves = 50;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "object store bench: %s failed\n", what);
        std::exit(1);
    }
}

struct Times {
    double insert = 0;
    double fetch = 0;
};

std::vector<std::int64_t> ranks(int count) {
    std::mt19937_64 random(7);
    std::vector<std::int64_t> values(static_cast<std::size_t>(count));
    for (auto& value : values) value = static_cast<std::int64_t>(random() % 1000000);
    return values;
}

std::shared_ptr<const platform::ManagedObjectModel> itemModel() {
    using namespace platform;
    return std::make_shared<const ManagedObjectModel>(
        std::vector<EntityDescription>{{"Item",
                                        "",
                                        {{"title", AttributeType::string, false, {}},
                                         {"rank", AttributeType::integer64, false, {}},
                                         {"score", AttributeType::double_, true, {}}}}});
}

std::unique_ptr<platform::PersistentContainer> openStore(const std::filesystem::path& file) {
    auto container = std::make_unique<platform::PersistentContainer>("Bench", itemModel());
    container->persistentStoreDescriptions().front().url = file;
    container->loadPersistentStores(
        [](const auto&, std::exception_ptr error) { check(!error, "opening the store"); });
    return container;
}

sqlite3* openRaw(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "opening raw SQLite");
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return db;
}

// Rows written straight into the table of a store made by the store: the same file either way.
void insertRaw(sqlite3* db, const char* table, const std::vector<std::int64_t>& rankValues) {
    sqlite3_stmt* insert = nullptr;
    const std::string sql =
        std::string("INSERT INTO ") + table + " (_version, title, rank, score) VALUES (1, ?, ?, ?)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (std::size_t index = 0; index < rankValues.size(); ++index) {
        const std::string title = "item " + std::to_string(index);
        sqlite3_bind_text(insert, 1, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 2, rankValues[index]);
        sqlite3_bind_double(insert, 3, static_cast<double>(index) * 0.5);
        check(sqlite3_step(insert) == SQLITE_DONE, "a raw insert");
        sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "the raw commit");
    sqlite3_finalize(insert);
}

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Counting and fetching 1 000 000 rows. Runs first, while the heap holds nothing of the other
// measurements.
void measureLargeTable(const std::filesystem::path& directory) {
    const auto file = directory / "large.sqlite";
    openStore(file);  // makes the store's tables, then closes
    sqlite3* raw = openRaw(file);
    insertRaw(raw, "Item", ranks(countedRows));

    auto container = openStore(file);
    auto context = container->newBackgroundContext();
    const platform::FetchRequest request("Item");
    double bestStore = 1e9;
    double bestRaw = 1e9;
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(raw, "SELECT count(*) FROM Item", -1, &count, nullptr);
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        const std::size_t counted =
            context->performAndWait([&] { return context->count(request); });
        bestStore = std::min(bestStore, secondsSince(start));
        check(counted == countedRows, "the store's count");
        start = Clock::now();
        check(sqlite3_step(count) == SQLITE_ROW, "the raw count");
        check(sqlite3_column_int64(count, 0) == countedRows, "the raw count's value");
        sqlite3_reset(count);
        bestRaw = std::min(bestRaw, secondsSince(start));
    }
    sqlite3_finalize(count);
    sqlite3_close(raw);

    const std::size_t before = residentBytes();
    resetPeakResident();
    std::size_t held = 0;
    const auto start = Clock::now();
    context->performAndWait([&] {
        auto objects = context->fetch(request);
        held = residentBytes();
        check(objects.size() == countedRows, "fetching every row");
    });
    const double fetchTime = secondsSince(start);
    const std::size_t peak = std::max(peakResidentBytes(), held);
    // What the context does after letting go of a large result, it does on its queue's next
    // turn: wait for that turn.
    std::promise<void> turned;
    context->perform([&] { turned.set_value(); });
    turned.get_future().wait();
    const std::size_t after = residentBytes();

    std::printf("Object store, %d rows\n", countedRows);
    std::printf(
        "  count:          store %.4f s, raw SQLite %.4f s, ratio raw/store %.2f (target >= "
        "0.5)\n",
        bestStore, bestRaw, bestRaw / bestStore);
    std::printf(
        "  fetch, then drop the results (%.2f s): resident %.1f MB before, %.1f MB at the peak, "
        "%.1f MB after, after/before %.2f (target <= 1.10)\n",
        fetchTime, megabytes(before), megabytes(peak), megabytes(after),
        static_cast<double>(after) / static_cast<double>(before));
}

Times measureStore(const std::filesystem::path& file, const std::vector<std::int64_t>& rankValues) {
    using namespace platform;
    Times times;
    {
        auto container = openStore(file);
        auto context = container->newBackgroundContext();
        // The objects are let go of after the clock stops (a context holds no saved object).
        std::vector<std::shared_ptr<ManagedObject>> inserted;
        inserted.reserve(objectCount);
        const auto start = Clock::now();
        context->performAndWait([&] {
            for (int index = 0; index < objectCount; ++index) {
                auto item = context->insertNewObject("Item");
                item->setValue("title", "item " + std::to_string(index));
                item->setValue("rank", rankValues[static_cast<std::size_t>(index)]);
                item->setValue("score", index * 0.5);
                inserted.push_back(std::move(item));
            }
            context->save();
        });
        times.insert = secondsSince(start);
        context->performAndWait([&] { inserted.clear(); });
    }
    auto container = openStore(file);
    auto context = container->newBackgroundContext();
    // The results are let go of after the clock stops, as the raw rows are.
    std::vector<std::shared_ptr<ManagedObject>> fetched;
    const auto start = Clock::now();
    context->performAndWait([&] {
        FetchRequest request("Item");
        request.sortDescriptors = std::vector<SortDescriptor>{{"rank", true}};
        fetched = context->fetch(request);
    });
    times.fetch = secondsSince(start);
    check(fetched.size() == objectCount, "fetching every object");
    context->performAndWait([&] { fetched.clear(); });
    return times;
}

Times measureRaw(const std::filesystem::path& file, const std::vector<std::int64_t>& rankValues) {
    Times times;
    sqlite3* db = openRaw(file);
    sqlite3_exec(
        db,
        "CREATE TABLE Item (pk INTEGER PRIMARY KEY AUTOINCREMENT, _version INTEGER NOT NULL, "
        "title TEXT, rank INTEGER, score REAL)",
        nullptr, nullptr, nullptr);
    auto start = Clock::now();
    insertRaw(db, "Item", rankValues);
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
    sqlite3_prepare_v2(db, "SELECT pk, _version, title, rank, score FROM Item ORDER BY rank", -1,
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

struct Counting : platform::FetchedResultsControllerDelegate {
    int snapshots = 0;
    std::size_t items = 0;
    void controllerDidChangeContent(platform::FetchedResultsController&,
                                    const platform::FetchedResultsSnapshot& snapshot) override {
        ++snapshots;
        items = snapshot.numberOfItems();
    }
};

// A store of 100 000 items watched by a controller on the main queue; another context changes
// one item's rank and saves, and the main queue merges the save and brings the result up to
// date. Returns the main queue's time per save (mean, worst).
std::pair<double, double> measureWatchedSaves(const std::filesystem::path& file) {
    using namespace platform;
    auto container = openStore(file);
    auto view = container->viewContext();
    view->setAutomaticallyMergesChangesFromParent(true);
    FetchRequest request("Item");
    request.sortDescriptors = std::vector<SortDescriptor>{{"rank", true}};
    FetchedResultsController controller(request, view);
    auto counting = std::make_shared<Counting>();
    controller.setDelegate(counting);
    controller.performFetch();
    check(counting->items == objectCount, "watching every object");
    const auto ids = controller.snapshot().itemIdentifiers();

    auto background = container->newBackgroundContext();
    std::mt19937_64 random(11);
    double total = 0;
    double worst = 0;
    for (int save = 0; save < watchedSaves; ++save) {
        const ManagedObjectID id = ids[random() % ids.size()];
        background->performAndWait([&] {
            background->existingObject(id)->setValue("rank",
                                                     static_cast<std::int64_t>(random() % 1000000));
            background->save();
        });
        // The save has posted its merge to the main queue; this is the time the queue spends on
        // it.
        const auto start = Clock::now();
        MainExecutor::shared().runUntil([&] { return counting->snapshots == save + 2; });
        const double spent = secondsSince(start);
        total += spent;
        worst = std::max(worst, spent);
    }
    check(counting->items == objectCount, "keeping every object");
    return {total / watchedSaves, worst};
}

}  // namespace

int main() {
    char pattern[] = "/tmp/quillary-store-bench-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "making a temporary directory");
    const std::filesystem::path directory = pattern;

    measureLargeTable(directory);

    const auto rankValues = ranks(objectCount);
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
    std::printf("Object store, %d objects (best of %d runs)\n", objectCount, repetitions);
    std::printf(
        "  insert + save:  store %.3f s, raw SQLite %.3f s, ratio raw/store %.2f (target >= "
        "0.25)\n",
        best.insert, bestRaw.insert, bestRaw.insert / best.insert);
    std::printf(
        "  fetch sorted:   store %.3f s, raw SQLite %.3f s, ratio raw/store %.2f (target >= "
        "0.25)\n",
        best.fetch, bestRaw.fetch, bestRaw.fetch / best.fetch);

    const auto [mean, worst] = measureWatchedSaves(directory / "store0.sqlite");
    std::printf(
        "  watched by a fetched-results controller, one object saved elsewhere: main queue "
        "%.2f ms a save (worst %.2f ms; target <= 5 ms)\n",
        mean * 1000, worst * 1000);

    std::filesystem::remove_all(directory);
    return 0;
}
