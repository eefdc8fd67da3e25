/*
 * Checks that a main-queue context which merges automatically ends up with every note saved at the
 * same time by itself and by two background contexts. One background context saves through perform
 * blocks on the pool. The other saves through performAndWait, called from two threads of its own.
 * A fetched results controller on the main context reports each snapshot to a Counter. The test
 * then runs the main executor until all queued blocks have finished and the latest snapshot holds
 * every note.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/FetchedResultsController.h"
#include "platform/store/PersistentContainer.h"
#include "platform/tasks/MainExecutor.h"

namespace platform {
namespace {

using storetest::Note;
using storetest::openContainer;
using testing::TemporaryDirectory;

// Keeps only the item count of the most recent snapshot; the wait loop reads it on the main
// thread.
struct Counter : FetchedResultsControllerDelegate {
    std::size_t latest = 0;
    void controllerDidChangeContent(FetchedResultsController&,
                                    const FetchedResultsSnapshot& snapshot) override {
        latest = snapshot.numberOfItems();
    }
};

// A main-queue context merging while two background contexts save at once: one from threads of
// its own through performAndWait, the other through perform blocks on the pool.
TEST(StoreConcurrency, MainAndTwoBackgroundContextsSaveAtOnce) {
    TemporaryDirectory directory;
    auto container = openContainer(storetest::loadNotesModel(directory.path()),
                                   directory.path() / "Notes.sqlite");
    auto view = container->viewContext();
    view->setAutomaticallyMergesChangesFromParent(true);
    FetchRequest request = FetchRequest::of<Note>();
    request.sortDescriptors = std::vector<SortDescriptor>{{"rank", true}};
    FetchedResultsController controller(request, view);
    auto counter = std::make_shared<Counter>();
    controller.setDelegate(counter);
    controller.performFetch();

    constexpr int rounds = 20;
    constexpr int perRound = 10;
    auto waiting = container->newBackgroundContext();
    auto queued = container->newBackgroundContext();
    auto insertRound = [](ManagedObjectContext& context, int round, const std::string& prefix) {
        for (int index = 0; index < perRound; ++index) {
            auto note = context.insert<Note>();
            note->setTitle(prefix + std::to_string(round));
            note->setRank(round * perRound + index);
        }
        context.save();
    };

    std::atomic<int> queuedDone{0};
    for (int round = 0; round < rounds; ++round) {
        queued->perform([&, round] {
            insertRound(*queued, round, "q");
            queuedDone.fetch_add(1);
            // An empty task gives the main executor work after each queued save, so runUntil looks
            // at its condition again.
            MainExecutor::shared().post([] {});
        });
    }
    // The two threads split the waiting context's rounds 0–9 and 10–19, so that context also saves
    // all 20 rounds.
    std::thread first([&] {
        for (int round = 0; round < rounds / 2; ++round) {
            waiting->performAndWait([&] { insertRound(*waiting, round, "w"); });
        }
    });
    std::thread second([&] {
        for (int round = rounds / 2; round < rounds; ++round) {
            waiting->performAndWait([&] { insertRound(*waiting, round, "w"); });
        }
    });
    // The main thread keeps saving too, and changes a saving context's policy meanwhile.
    for (int round = 0; round < rounds; ++round) {
        insertRound(*view, round, "m");
        // The merge policy alternates between overwrite and error while the queued context's saves
        // may be in progress.
        queued->setMergePolicy(round % 2 ? MergePolicy::overwrite() : MergePolicy::errorPolicy());
    }
    first.join();
    second.join();
    // Three sources × 20 rounds × 10 notes gives 600 notes.
    const std::size_t total = 3 * rounds * perRound;
    MainExecutor::shared().runUntil(
        [&] { return queuedDone.load() == rounds && counter->latest == total; });
    EXPECT_EQ(view->count(request), total);
    // The queued context is counted inside its own queue through performAndWait.
    EXPECT_EQ(queued->performAndWait([&] { return queued->count(request); }), total);
}

}  // namespace
}  // namespace platform
