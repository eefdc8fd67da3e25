/*
 * Exercises a managed object context over a SQLite store. It covers fetches and counts that lay
 * unsaved inserts, updates and deletions over the stored rows, rollback and hasChanges, how long
 * the context keeps fetched objects alive, lookup by object ID and URI, merging of other contexts'
 * saves, and batch deletion. Each test gets a fresh directory, model and container from the
 * fixture and works mostly on the container's view context; background contexts are driven through
 * performAndWait. The notes insertNotes saves carry ranks that rise with their position, so "a" or
 * "n0" has rank 0.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"
#include "platform/tasks/MainExecutor.h"

namespace platform {
namespace {

using storetest::insertNotes;
using storetest::Note;
using storetest::noteTitles;
using storetest::openContainer;
using testing::TemporaryDirectory;

class Contexts : public ::testing::Test {
protected:
    // Members initialize in declaration order, so the directory exists before the model and the
    // store file are made inside it.
    TemporaryDirectory directory;
    std::shared_ptr<const ManagedObjectModel> model = storetest::loadNotesModel(directory.path());
    std::unique_ptr<PersistentContainer> container =
        openContainer(model, directory.path() / "Notes.sqlite");
    // A reference into the container's view context; it stays valid only while the container
    // member lives.
    ManagedObjectContext& view = *container->viewContext();

    // Walks every Note the context's fetch returns, unsaved changes included, and returns the
    // first with this title, or nullptr when none matches.
    std::shared_ptr<Note> noteTitled(ManagedObjectContext& context, const std::string& title) {
        for (auto& note : context.fetch<Note>(FetchRequest::of<Note>())) {
            if (note->title() == title) return note;
        }
        return nullptr;
    }
};

TEST_F(Contexts, FetchLaysUnsavedChangesOverTheStore) {
    insertNotes(view, {"a", "b", "c", "e"});
    view.insert<Note>()->setTitle("d");
    // After these three steps the store still holds a, b, c and e, while the context shows a, c
    // renamed to z, d and e.
    view.deleteObject(noteTitled(view, "b"));
    noteTitled(view, "c")->setTitle("z");

    FetchRequest byTitle = FetchRequest::of<Note>();
    byTitle.sortDescriptors = std::vector<SortDescriptor>{{"title", false}};
    std::vector<std::string> titles;
    for (const auto& note : view.fetch<Note>(byTitle)) titles.push_back(note->title());
    // The descending title order puts the renamed "z" first and leaves out the deleted "b".
    EXPECT_EQ(titles, (std::vector<std::string>{"z", "e", "d", "a"}));

    byTitle.predicate = [](const ManagedObject& note) {
        return note.get<std::int64_t>("rank") == 0;
    };
    auto ids = view.fetchObjectIDs(byTitle);
    ASSERT_EQ(ids.size(), 2u);  // "d" (new, rank 0 by default) and "a"
    // The new note has a temporary ID until it is saved, and it sorts before "a" because the order
    // is still descending by title.
    EXPECT_TRUE(ids[0].isTemporaryID());
    EXPECT_FALSE(ids[1].isTemporaryID());
    EXPECT_EQ(view.count(byTitle), 2u);
    // Counted by the store, with the unsaved changes laid over the count; a row this context
    // deletes that another context already deleted is not taken off twice.
    FetchRequest all = FetchRequest::of<Note>();
    // Four stored rows, plus the unsaved "d", minus the deleted "b", gives 4.
    EXPECT_EQ(view.count(all), 4u);
    // Taken before the other context deletes the row, so the view still holds the object.
    auto gone = noteTitled(view, "e");
    auto elsewhere = container->newBackgroundContext();
    elsewhere->performAndWait([&] {
        elsewhere->deleteObject(noteTitled(*elsewhere, "e"));
        elsewhere->save();
    });
    view.deleteObject(gone);
    // The store now has a, b and c (3); adding "d" and taking off "b" gives 3, and "e" is not
    // taken off again because its row is already gone.
    EXPECT_EQ(view.count(all), 3u);
    EXPECT_EQ(view.count(all), view.fetch(all).size());

    // Another context sees only what was saved.
    EXPECT_EQ(noteTitles(*container->newBackgroundContext()),
              (std::vector<std::string>{"a", "b", "c"}));
    FetchRequest bad = FetchRequest::of<Note>();
    bad.sortDescriptors = std::vector<SortDescriptor>{{"missing", true}};
    // A sort key the entity lacks makes the fetch throw rather than return an unsorted result.
    EXPECT_THROW(view.fetch(bad), StoreError);
}

TEST_F(Contexts, RollbackAndHasChangesCoverEveryKindOfChange) {
    insertNotes(view, {"a", "b"});
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"insert", [&] { view.insert<Note>()->setTitle("new"); }},
        {"update", [&] { noteTitled(view, "a")->setTitle("changed"); }},
        {"delete", [&] { view.deleteObject(noteTitled(view, "b")); }},
        {"insert then delete",
         [&] {
             auto note = view.insert<Note>();
             view.deleteObject(note);
         }},
    };
    // Each case makes one change, checks hasChanges, rolls back and checks that the saved notes a
    // and b are back as they were.
    for (const auto& c : cases) {
        c.change();
        // Deleting an object that was never saved cancels its insert, so only that case leaves no
        // changes.
        EXPECT_EQ(view.hasChanges(), std::string(c.what) != "insert then delete") << c.what;
        view.rollback();
        EXPECT_FALSE(view.hasChanges()) << c.what;
        EXPECT_EQ(noteTitles(view), (std::vector<std::string>{"a", "b"})) << c.what;
    }
    // A required attribute left empty fails the save, which keeps the changes.
    view.insertNewObject("Note");
    EXPECT_THROW(view.save(), StoreError);
    EXPECT_TRUE(view.hasChanges());
}

TEST_F(Contexts, UnchangedObjectsLiveAsLongAsTheirHoldersAndAreRegisteredOnce) {
    insertNotes(view, {"a", "b", "c"});
    FetchRequest byTitle = FetchRequest::of<Note>();
    byTitle.sortDescriptors = std::vector<SortDescriptor>{{"title", true}};
    std::shared_ptr<Note> held;
    std::weak_ptr<Note> dropped;
    std::weak_ptr<Note> changed;
    {
        auto notes = view.fetch<Note>(byTitle);
        held = notes[0];
        dropped = notes[1];
        changed = notes[2];
        // An unsaved change makes the context itself keep this object alive.
        notes[2]->setTitle("c2");
    }
    EXPECT_TRUE(dropped.expired());   // the context no longer holds what nobody uses
    EXPECT_FALSE(changed.expired());  // but keeps what has unsaved changes
    auto again = view.fetch<Note>(byTitle);
    ASSERT_EQ(again.size(), 3u);
    // A second fetch hands back the same instance for an object that is still alive, rather than a
    // copy.
    EXPECT_EQ(again[0], held);
    // The dropped note is loaded again from the store with the same title.
    EXPECT_EQ(again[1]->title(), "b");
    EXPECT_EQ(again[2], changed.lock());
    EXPECT_EQ(again[2]->title(), "c2");
    EXPECT_EQ(view.existingObject(held->objectID()), held);
    EXPECT_EQ(view.registeredObject(again[1]->objectID()), again[1]);
    const ManagedObjectID bID = again[1]->objectID();
    // Saving clears the change, so the context lets go of c2; once again is cleared nothing owns
    // it.
    view.save();
    again.clear();
    EXPECT_TRUE(changed.expired());  // saved: nothing keeps it any more
    // An object nobody holds is no longer registered, even though its row still exists.
    EXPECT_EQ(view.registeredObject(bID), nullptr);
    EXPECT_EQ(noteTitles(view), (std::vector<std::string>{"a", "b", "c2"}));
}

TEST_F(Contexts, ExistingObjectFindsSavedObjectsAndThrowsForMissingOnes) {
    insertNotes(view, {"a", "b"});
    auto a = noteTitled(view, "a");
    auto b = noteTitled(view, "b");
    const ManagedObjectID bID = b->objectID();
    view.deleteObject(b);
    // Saving gives "a" a permanent ID and removes the row of "b".
    view.save();

    auto background = container->newBackgroundContext();
    background->performAndWait([&] {
        // The background context never fetched "a", so existingObject loads it from the store by
        // ID.
        auto found = std::dynamic_pointer_cast<Note>(background->existingObject(a->objectID()));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->title(), "a");
        EXPECT_EQ(background->existingObject(a->objectID()), found);  // registered once
        // An ID whose row was deleted throws instead of returning null.
        EXPECT_THROW(background->existingObject(bID), StoreError);
        auto unsaved = view.insert<Note>();
        // The ID of an object still unsaved in another context also throws.
        EXPECT_THROW(background->existingObject(unsaved->objectID()), StoreError);
    });
    // The URI form leads back to the same ID.
    auto uri = a->objectID().uriRepresentation();
    EXPECT_EQ(container->persistentStoreCoordinator()->managedObjectID(uri), a->objectID());
    // A URI with a character appended names no object, so the coordinator gives nullopt.
    EXPECT_EQ(
        container->persistentStoreCoordinator()->managedObjectID(bID.uriRepresentation() + "x"),
        std::nullopt);
    // A URI that is not one of this store's object URIs also gives nullopt.
    EXPECT_EQ(container->persistentStoreCoordinator()->managedObjectID("file:///etc/passwd"),
              std::nullopt);
}

TEST_F(Contexts, SavesOfOtherContextsAreMergedWhenAsked) {
    insertNotes(view, {"a", "b", "c"});
    // Only the view merges other contexts' saves; the bystander context keeps what it read.
    view.setAutomaticallyMergesChangesFromParent(true);
    auto watched = noteTitled(view, "a");
    auto doomed = noteTitled(view, "b");
    auto locallyChanged = noteTitled(view, "c");
    // An unsaved change on "c" that the merge must leave in place.
    locallyChanged->setValue("score", 9.0);

    auto bystander = container->newBackgroundContext();  // does not merge
    auto bystanderNote = bystander->performAndWait([&] { return noteTitled(*bystander, "a"); });

    ObjectChanges saved;
    auto background = container->newBackgroundContext();
    auto subscription =
        background->didSave().connect([&](const ObjectChanges& changes) { saved = changes; });
    background->performAndWait([&] {
        noteTitled(*background, "a")->setTitle("a2");
        noteTitled(*background, "c")->setTitle("c2");
        background->deleteObject(noteTitled(*background, "b"));
        background->insert<Note>()->setTitle("d");
        background->save();
    });
    // One insert ("d"), two updates ("a" and "c") and the deletion of "b".
    EXPECT_EQ(saved.inserted.size(), 1u);
    EXPECT_EQ(saved.updated.size(), 2u);
    EXPECT_EQ(saved.deleted, std::vector<ManagedObjectID>{doomed->objectID()});

    // The merge arrives on the main queue, so the main executor is run until the view shows the
    // new title.
    MainExecutor::shared().runUntil([&] { return watched->title() == "a2"; });
    // A merged deletion detaches the object from its context.
    EXPECT_EQ(doomed->managedObjectContext(), nullptr);
    EXPECT_EQ(locallyChanged->title(), "c2");
    // The merge takes the saved title but keeps the unsaved score, so the view still has changes.
    EXPECT_EQ(locallyChanged->get<double>("score"), 9.0);  // the unsaved change stays
    EXPECT_TRUE(view.hasChanges());
    // Read inside the bystander's own queue; it still shows the value it fetched.
    bystander->performAndWait([&] { EXPECT_EQ(bystanderNote->title(), "a"); });
}

TEST_F(Contexts, BatchDeleteRemovesRowsAndMergingTellsTheContexts) {
    insertNotes(view, {"n0", "n1", "n2", "n3", "n4"});
    auto kept = noteTitled(view, "n1");
    auto removed = noteTitled(view, "n4");

    auto background = container->newBackgroundContext();
    BatchDeleteRequest request(FetchRequest::of<Note>());
    // Selects n3 and n4, the notes ranked 3 and 4.
    request.fetchRequest.predicate = [](const ManagedObject& note) {
        return note.get<std::int64_t>("rank") >= 3;
    };
    request.resultType = BatchDeleteResultType::objectIDs;
    auto result = background->performAndWait([&] { return background->execute(request); });
    ASSERT_TRUE(result.objectIDs.has_value());
    ASSERT_EQ(result.objectIDs->size(), 2u);
    // The last ID belongs to n4, the note the view still holds.
    EXPECT_EQ(result.objectIDs->back(), removed->objectID());

    // The batch delete went straight to the store, so the view still has the object registered.
    EXPECT_EQ(view.registeredObject(removed->objectID()), removed);  // not told yet
    // Passing the deleted IDs as an ObjectChanges deletion list makes both contexts drop those
    // objects.
    ManagedObjectContext::mergeChangesFromRemoteContextSave(
        ObjectChanges{{}, {}, *result.objectIDs}, {background, container->viewContext()});
    EXPECT_EQ(view.registeredObject(removed->objectID()), nullptr);
    EXPECT_EQ(view.registeredObject(kept->objectID()), kept);
    EXPECT_EQ(noteTitles(view), (std::vector<std::string>{"n0", "n1", "n2"}));

    BatchDeleteRequest counting(FetchRequest::of<Note>());
    counting.resultType = BatchDeleteResultType::count;
    // With no predicate this deletes the three remaining rows and reports 3.
    EXPECT_EQ(view.execute(counting).count, 3);
    // The row count, read straight from the file, shows the table empty.
    EXPECT_EQ(
        storetest::pythonSql(directory.path() / "Notes.sqlite", "SELECT count(*) FROM Note").output,
        "0\n");
}

}  // namespace
}  // namespace platform
