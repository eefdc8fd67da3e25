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

struct Recorder : FetchedResultsControllerDelegate {
    std::vector<FetchedResultsSnapshot> snapshots;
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
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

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
    request.sortDescriptors = std::vector<SortDescriptor>{{"done", true}, {"title", true}};
    FetchedResultsController controller(request, view, std::string("done"), std::string("cache"));
    controller.setDelegate(recorder);
    EXPECT_TRUE(recorder->snapshots.empty());

    controller.performFetch();
    ASSERT_EQ(recorder->snapshots.size(), 1u);
    const auto& first = recorder->snapshots[0];
    EXPECT_EQ(first.sectionIdentifiers(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(titlesIn(first, "0"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(titlesIn(first, "1"), (std::vector<std::string>{"a"}));

    // Another context's save reaches the controller once it is merged on the main queue.
    save(*container->newBackgroundContext(), {{"d", true}});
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
    save(*view, {{"open", false}});
    EXPECT_EQ(doneRecorder->snapshots.size(), 1u);
    save(*view, {{"finished", true}});
    EXPECT_EQ(doneRecorder->snapshots.size(), 2u);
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
    EXPECT_EQ(recorder->snapshots[0].numberOfSections(), 0u);
    save(*view, {{"x", false}, {"y", false}});
    ASSERT_EQ(recorder->snapshots.size(), 2u);
    EXPECT_EQ(titlesIn(recorder->snapshots[1], ""), (std::vector<std::string>{"y", "x"}));
}

}  // namespace
}  // namespace platform
