/*
 * Tests a fetched results controller that watches a view context and gives its delegate a snapshot
 * of section and item identifiers. A snapshot comes after the first fetch and after each change
 * that touches the selected results. Recorder is the delegate: it keeps every snapshot and whether
 * each call came on the main thread. The fixture helper save inserts titled notes with a done flag
 * and saves them on the context's queue, while titlesIn turns a section's object IDs back into
 * titles through the view context. The view's own saves are reported at once; other contexts'
 * saves and the view's unsaved edits arrive only when the main executor runs. The last test checks
 * random workloads against a fresh fetch after each step.
 */
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/FetchedResultsController.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"
#include "platform/tasks/MainExecutor.h"

namespace platform {
namespace {

using storetest::Note;
using storetest::openContainer;
using testing::TemporaryDirectory;

// A delegate that appends every snapshot it is given, in order of delivery.
struct Recorder : FetchedResultsControllerDelegate {
    std::vector<FetchedResultsSnapshot> snapshots;
    // Starts true and stays true only if every callback so far ran on the main thread.
    bool onMainThread = true;
    void controllerDidChangeContent(FetchedResultsController&,
                                    const FetchedResultsSnapshot& snapshot) override {
        onMainThread = onMainThread && MainExecutor::isMainThread();
        snapshots.push_back(snapshot);
    }
};

class FetchedResults : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::shared_ptr<const ManagedObjectModel> model = storetest::loadNotesModel(directory.path());
    std::unique_ptr<PersistentContainer> container =
        openContainer(model, directory.path() / "Notes.sqlite");
    // Held by shared pointer because setDelegate takes one; tests read the snapshots after the
    // controller has delivered them.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    // The pairs are title and done flag; all notes go in one save, so a watching controller sees
    // them as one change.
    void save(ManagedObjectContext& context,
              const std::vector<std::pair<std::string, bool>>& notes) {
        context.performAndWait([&] {
            for (const auto& [title, done] : notes) {
                auto note = context.insert<Note>();
                note->setTitle(title);
                note->setValue("done", done);
            }
            context.save();
        });
    }

    // Items are object IDs, so each is resolved in the view context to read its title, in the
    // snapshot's order.
    std::vector<std::string> titlesIn(const FetchedResultsSnapshot& snapshot,
                                      const std::string& section) {
        std::vector<std::string> titles;
        for (const auto& id : snapshot.itemIdentifiers(section)) {
            titles.push_back(
                std::static_pointer_cast<Note>(container->viewContext()->existingObject(id))
                    ->title());
        }
        return titles;
    }
};

TEST_F(FetchedResults, SnapshotsFollowFetchOwnSavesAndMergedSaves) {
    auto view = container->viewContext();
    view->setAutomaticallyMergesChangesFromParent(true);
    save(*view, {{"b", false}, {"a", true}, {"c", false}});

    FetchRequest request = FetchRequest::of<Note>();
    // Sorting by done first keeps each done section together; titles order the items within it.
    request.sortDescriptors = std::vector<SortDescriptor>{{"done", true}, {"title", true}};
    FetchedResultsController controller(request, view, std::string("done"), std::string("cache"));
    controller.setDelegate(recorder);
    // Setting the delegate delivers nothing; only performFetch does.
    EXPECT_TRUE(recorder->snapshots.empty());

    controller.performFetch();
    ASSERT_EQ(recorder->snapshots.size(), 1u);
    const auto& first = recorder->snapshots[0];
    // Sections are named by the done value, "0" for false and "1" for true; b and c fall in "0", a
    // in "1".
    EXPECT_EQ(first.sectionIdentifiers(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(titlesIn(first, "0"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(titlesIn(first, "1"), (std::vector<std::string>{"a"}));

    // Another context's save reaches the controller once it is merged on the main queue.
    save(*container->newBackgroundContext(), {{"d", true}});
    // The background save reaches the controller only after the main executor runs the merge.
    MainExecutor::shared().runUntil([&] { return recorder->snapshots.size() == 2; });
    EXPECT_EQ(titlesIn(recorder->snapshots[1], "1"), (std::vector<std::string>{"a", "d"}));

    // Its own save, deleting.
    view->deleteObject(controller.fetchedObjects().front());
    view->save();
    ASSERT_EQ(recorder->snapshots.size(), 3u);
    EXPECT_EQ(titlesIn(recorder->snapshots[2], "0"), (std::vector<std::string>{"c"}));

    // A change of a selected object gives a snapshot even when the order stays.
    std::static_pointer_cast<Note>(controller.fetchedObjects().front())->setRank(5);
    view->save();
    ASSERT_EQ(recorder->snapshots.size(), 4u);
    EXPECT_EQ(recorder->snapshots[3], recorder->snapshots[2]);

    // Saves of another entity, or of objects the request does not select, leave it alone.
    view->insertNewObject("Tag");
    view->save();
    FetchRequest onlyDone = request;
    onlyDone.predicate = [](const ManagedObject& note) { return note.get<bool>("done") == true; };
    FetchedResultsController doneOnly(onlyDone, view);
    auto doneRecorder = std::make_shared<Recorder>();
    doneOnly.setDelegate(doneRecorder);
    doneOnly.performFetch();
    // "open" is not done, so the done-only controller gets nothing; "finished" then gives its
    // second snapshot.
    save(*view, {{"open", false}});
    EXPECT_EQ(doneRecorder->snapshots.size(), 1u);
    save(*view, {{"finished", true}});
    EXPECT_EQ(doneRecorder->snapshots.size(), 2u);
    // Four snapshots, none for the Tag, then one each for "open" and "finished" make 6.
    EXPECT_EQ(recorder->snapshots.size(), 6u);
    EXPECT_TRUE(recorder->onMainThread);
}

TEST_F(FetchedResults, WithoutASectionKeyPathOneUnnamedSection) {
    auto view = container->viewContext();
    FetchRequest request = FetchRequest::of<Note>();
    request.sortDescriptors = std::vector<SortDescriptor>{{"title", false}};
    FetchedResultsController controller(request, view);
    controller.setDelegate(recorder);
    controller.performFetch();
    ASSERT_EQ(recorder->snapshots.size(), 1u);
    // With no rows the snapshot has no section at all, not an empty unnamed one.
    EXPECT_EQ(recorder->snapshots[0].numberOfSections(), 0u);
    save(*view, {{"x", false}, {"y", false}});
    ASSERT_EQ(recorder->snapshots.size(), 2u);
    // Without a key path the single section is named by the empty string, and the items follow the
    // descending title order.
    EXPECT_EQ(titlesIn(recorder->snapshots[1], ""), (std::vector<std::string>{"y", "x"}));
}

TEST_F(FetchedResults, AKeyPathIsCheckedByTheFetchAndFailuresAfterACommitAreOnlyReported) {
    auto view = container->viewContext();
    view->setAutomaticallyMergesChangesFromParent(true);
    FetchRequest request = FetchRequest::of<Note>();
    request.sortDescriptors = std::vector<SortDescriptor>{{"title", true}};
    FetchedResultsController wrongKey(request, view, std::string("nope"));
    // The unknown key path is caught when the fetch runs, even with no rows yet.
    EXPECT_THROW(wrongKey.performFetch(), StoreError);  // also with nothing fetched yet

    // A predicate that fails on the first object it sees, and an observer of saves that throws.
    FetchRequest failing = request;
    // Reading the unknown attribute fails on the first note evaluated; the fetch below passes only
    // because the store is still empty.
    failing.predicate = [](const ManagedObject& note) {
        return note.value("nope") == note.value("nope");
    };
    FetchedResultsController controller(failing, view);
    controller.setDelegate(recorder);
    controller.performFetch();
    // An observer of the view's saves that always throws.
    auto throwing = view->didSave().connect(
        [](const ObjectChanges&) { throw std::runtime_error("an observer failed"); });
    std::vector<ObjectChanges> told;
    // Collects what the coordinator reports for each save, so the test can tell whether the other
    // contexts were told.
    auto coordinatorWatch = container->persistentStoreCoordinator()->didSave().connect(
        [&](const ObjectChanges& changes, const ManagedObjectContext*) {
            told.push_back(changes);
        });

    ::testing::internal::CaptureStderr();
    // The context's own save is committed: it succeeds, and the other contexts are told.
    EXPECT_NO_THROW(save(*view, {{"a", false}}));
    EXPECT_FALSE(view->hasChanges());
    EXPECT_EQ(told.size(), 1u);
    // Another context's save merged on the main queue: the merge goes through, the process lives.
    save(*container->newBackgroundContext(), {{"b", false}});
    // The merge of the background save fails inside the controller again; the failure is written
    // to stderr and the merge still completes.
    MainExecutor::shared().runUntilIdle();
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("an observer failed"), std::string::npos) << reported;
    EXPECT_NE(reported.find("Entity Note has no attribute nope"), std::string::npos) << reported;
    EXPECT_EQ(storetest::noteTitles(*view), (std::vector<std::string>{"a", "b"}));
    // The predicate failures left the controller on its first, empty snapshot.
    EXPECT_EQ(recorder->snapshots.size(), 1u);  // the last result it could make
    EXPECT_EQ(
        storetest::pythonSql(directory.path() / "Notes.sqlite", "SELECT count(*) FROM Note").output,
        "2\n");
}

TEST_F(FetchedResults, UnsavedChangesOfTheContextGiveOneSnapshotATurn) {
    auto view = container->viewContext();
    save(*view, {{"a", false}, {"b", true}, {"c", false}});
    FetchRequest request = FetchRequest::of<Note>();
    request.sortDescriptors = std::vector<SortDescriptor>{{"title", true}};
    // Sectioned by done but sorted only by title.
    FetchedResultsController controller(request, view, std::string("done"));
    controller.setDelegate(recorder);
    controller.performFetch();
    // Running the main queue after the fetch adds no snapshot of its own.
    MainExecutor::shared().runUntilIdle();
    ASSERT_EQ(recorder->snapshots.size(), 1u);
    // Looks notes up among the controller's fetched objects, so only the ones it selected are
    // found.
    auto noteTitled = [&](const std::string& title) {
        for (const auto& object : controller.fetchedObjects()) {
            auto note = std::static_pointer_cast<Note>(object);
            if (note->title() == title) return note;
        }
        return std::shared_ptr<Note>();
    };

    auto added = view->insert<Note>();
    added->setTitle("d");
    added->setValue("done", false);
    noteTitled("a")->setTitle("z");
    view->deleteObject(noteTitled("b"));
    EXPECT_EQ(recorder->snapshots.size(), 1u);  // not before the turn ends
    MainExecutor::shared().runUntilIdle();
    ASSERT_EQ(recorder->snapshots.size(), 2u);
    // Deleting "b", the only done note, removes section "1" altogether.
    EXPECT_EQ(recorder->snapshots[1].sectionIdentifiers(), std::vector<std::string>{"0"});
    // The new "d" and the renamed "z" join "c" in title order, all unsaved.
    EXPECT_EQ(titlesIn(recorder->snapshots[1], "0"), (std::vector<std::string>{"c", "d", "z"}));
    // The controller's current snapshot is the one it last delivered.
    EXPECT_EQ(controller.snapshot(), recorder->snapshots[1]);

    view->rollback();
    MainExecutor::shared().runUntilIdle();
    ASSERT_EQ(recorder->snapshots.size(), 3u);
    // Rolling back restores the original result, so the snapshot equals the first one.
    EXPECT_EQ(recorder->snapshots[2], recorder->snapshots[0]);

    // Objects the request does not select change nothing it shows.
    view->insertNewObject("Tag");
    MainExecutor::shared().runUntilIdle();
    view->rollback();
    MainExecutor::shared().runUntilIdle();
    // A Tag inserted and then rolled back touches no selected object, so no snapshot comes.
    EXPECT_EQ(recorder->snapshots.size(), 3u);
}

// Every kind of change, one turn at a time, against a controller made afresh for the same
// request: what the watching controller holds is what a new fetch gives.
TEST_F(FetchedResults, TheResultFollowsChangesAsAFreshFetchWould) {
    auto view = container->viewContext();
    view->setAutomaticallyMergesChangesFromParent(true);
    // The view's saves can conflict with the other context's; object trumps resolves them property
    // by property with the view's values, so the steps below save without a failure.
    view->setMergePolicy(MergePolicy::mergeByPropertyObjectTrump());
    auto other = container->newBackgroundContext();
    // A fixed seed makes every run take the same steps, so a failing step number can be replayed.
    std::mt19937 random(33);
    // Gives a value in [0, count); count must be positive, which is why callers check for empty
    // lists first.
    auto pick = [&](int count) {
        return static_cast<int>(random() % static_cast<unsigned>(count));
    };
    // Six titles, five ranks and two done values leave many ties, so the order among equal keys is
    // tested too.
    auto fill = [&](Note& note) {
        note.setTitle(std::string(1, static_cast<char>('a' + pick(6))));
        note.setRank(pick(5));
        note.setValue("done", pick(2) == 1);
    };
    view->performAndWait([&] {
        for (int index = 0; index < 300; ++index) fill(*view->insert<Note>());
        view->save();
    });

    // Sections by a key the order does not follow, so they interleave; and one plain list.
    FetchRequest byRank = FetchRequest::of<Note>();
    byRank.sortDescriptors = std::vector<SortDescriptor>{{"rank", false}};
    byRank.predicate = [](const ManagedObject& note) {
        return note.get<std::int64_t>("rank") != 1;
    };
    FetchRequest byTitle = FetchRequest::of<Note>();
    byTitle.sortDescriptors = std::vector<SortDescriptor>{{"title", true}, {"done", true}};
    // Two controllers share the rank order but are sectioned by done and by title; the third is
    // unsectioned and sorted by title.
    const std::vector<std::pair<FetchRequest, std::optional<std::string>>> requests{
        {byRank, std::string("done")}, {byRank, std::string("title")}, {byTitle, std::nullopt}};
    std::vector<std::unique_ptr<FetchedResultsController>> controllers;
    for (const auto& [request, keyPath] : requests) {
        controllers.push_back(std::make_unique<FetchedResultsController>(request, view, keyPath));
        controllers.back()->performFetch();
    }

    for (int step = 0; step < 300; ++step) {
        // The view's current notes, unsaved changes included, from which the random steps pick.
        auto notes = view->fetch<Note>(byTitle);
        // Nine outcomes: 0 to 4 each once, 5 and 6 fall to the default single change in the other
        // context, and 7 and 8 are bulk changes.
        switch (pick(9)) {
            case 7:  // many changes in one turn, a few against the whole result
                // Up to 70 refills in one turn; the same note may be picked more than once.
                for (int count = 0; count < 70 && !notes.empty(); ++count) {
                    fill(*notes[static_cast<std::size_t>(pick(static_cast<int>(notes.size())))]);
                }
                break;
            case 8:  // more changes than the result holds, saved elsewhere
                other->performAndWait([&] {
                    for (int count = 0; count < 200; ++count) fill(*other->insert<Note>());
                    for (const auto& note : other->fetch<Note>(byTitle)) {
                        // Deletes about a quarter of the other context's notes, new ones included,
                        // in the same save.
                        if (pick(4) == 0) other->deleteObject(note);
                    }
                    other->save();
                });
                break;
            case 0:
                fill(*view->insert<Note>());
                break;
            case 1:
                if (!notes.empty())
                    fill(*notes[static_cast<std::size_t>(pick(static_cast<int>(notes.size())))]);
                break;
            case 2:
                if (!notes.empty())
                    view->deleteObject(
                        notes[static_cast<std::size_t>(pick(static_cast<int>(notes.size())))]);
                break;
            case 3:
                view->save();
                break;
            case 4:
                view->rollback();
                break;
            default:
                other->performAndWait([&] {
                    auto theirs = other->fetch<Note>(byTitle);
                    const int what = pick(3);
                    if (what == 0 || theirs.empty()) {
                        fill(*other->insert<Note>());
                    } else if (what == 1) {
                        fill(*theirs[static_cast<std::size_t>(
                            pick(static_cast<int>(theirs.size())))]);
                    } else {
                        other->deleteObject(theirs[static_cast<std::size_t>(
                            pick(static_cast<int>(theirs.size())))]);
                    }
                    other->save();
                });
                break;
        }
        // Drops this step's references before the main queue runs, so only the context and the
        // controllers hold the objects.
        notes.clear();
        // Delivers pending merges and the controllers' updates for unsaved changes before
        // comparing.
        MainExecutor::shared().runUntilIdle();
        for (std::size_t index = 0; index < requests.size(); ++index) {
            // A controller built now for the same request and key path; its snapshot is what the
            // watching controller's must equal.
            FetchedResultsController fresh(requests[index].first, view, requests[index].second);
            fresh.performFetch();
            ASSERT_EQ(controllers[index]->snapshot(), fresh.snapshot())
                << "step " << step << ", controller " << index;
        }
    }
}

}  // namespace
}  // namespace platform
