#include "Corvalo/FetchedResultObserver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "platform/store/StoreError.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/SyncWait.h"
#include "platform/tasks/Task.h"
#include "platform/testing/TestSupport.h"

namespace corvalo {
namespace {

using platform::FetchRequest;
using platform::ManagedObjectContext;
using platform::SortDescriptor;
using platform::storetest::Note;
using Snapshot = platform::FetchedResultsSnapshot;
using Stream = platform::ThrowingStream<Snapshot>;

FetchRequest notesByTitle() {
    auto request = FetchRequest::of<Note>();
    request.sortDescriptors = std::vector<SortDescriptor>{{"title", true}};
    return request;
}

std::optional<Snapshot> next(const Stream::Iterator& iterator) {
    return platform::syncWait(
        [&]() -> platform::Task<std::optional<Snapshot>> { co_return co_await iterator.next(); });
}

// The notes of a main-queue context on an in-memory store; the tests run on the main thread,
// which is that context's queue.
class FetchedResultObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto model = platform::storetest::loadNotesModel(directory.path());
        auto coordinator = std::make_shared<platform::PersistentStoreCoordinator>(model);
        coordinator->addPersistentStore(platform::inMemoryStoreType, std::nullopt, "/dev/null");
        context = ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::mainQueue,
                                             coordinator);
        platform::storetest::insertNotes(*context, {"b", "a"});
    }
    std::vector<std::string> titles(const Snapshot& snapshot) {
        std::vector<std::string> result;
        for (const auto& id : snapshot.itemIdentifiers()) {
            result.push_back(std::static_pointer_cast<Note>(context->existingObject(id))->title());
        }
        return result;
    }

    platform::testing::TemporaryDirectory directory;
    std::shared_ptr<ManagedObjectContext> context;
};

TEST_F(FetchedResultObserverTest, RequestsWithoutSortDescriptorsAreRefused) {
    auto unsorted = FetchRequest::of<Note>();
    auto emptySort = notesByTitle();
    emptySort.sortDescriptors->clear();
    for (const auto& request : {unsorted, emptySort}) {
        EXPECT_EQ(
            [&] {
                try {
                    FetchedResultObserver<Note> observer(request, context, std::nullopt,
                                                         std::nullopt, true);
                } catch (const ResultObserverError& error) {
                    return error.description();
                }
                return std::string("made");
            }(),
            "ResultObserverError.fetchedResultsControllerRequiresSortDescriptors");
    }

    // A refused update keeps the old controller, which goes on delivering.
    FetchedResultObserver<Note> observer(notesByTitle(), context, std::nullopt, std::nullopt, true);
    observer.performFetch();
    auto* controller = &observer.frc();
    EXPECT_THROW(observer.updateFetchRequest(emptySort), ResultObserverError);
    EXPECT_EQ(&observer.frc(), controller);
    platform::storetest::insertNotes(*context, {"c"});
    EXPECT_EQ(titles(observer.latestSnapshot()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(FetchedResultObserverTest, OneSnapshotReachesPropertyStreamAndPublisherInOrder) {
    FetchedResultObserver<Note> observer(notesByTitle(), context, std::nullopt, std::nullopt, true);
    EXPECT_EQ(observer.latestSnapshot(), Snapshot());
    auto iterator = observer.resultStream().makeIterator();

    std::vector<std::string> events;
    auto willChange = observer.objectWillChange().connect([&] {
        if (events.empty()) {  // announced before it is stored
            EXPECT_EQ(observer.latestSnapshot().numberOfItems(), 0u);
        }
        events.push_back("will change");
    });
    auto published = observer.updatePublisher().connect([&](const Snapshot& snapshot) {
        EXPECT_EQ(observer.latestSnapshot(), snapshot);
        EXPECT_EQ(next(iterator), snapshot);  // the stream had it first
        events.push_back("publisher");
    });
    observer.performFetch();
    EXPECT_EQ(events, (std::vector<std::string>{"will change", "publisher"}));
    EXPECT_EQ(titles(observer.latestSnapshot()), (std::vector<std::string>{"a", "b"}));

    // A new request replaces the controller at once; the old one stops delivering.
    auto onlyA = notesByTitle();
    onlyA.predicate = [](const platform::ManagedObject& note) {
        return note.get<std::string>("title") == "a";
    };
    observer.updateFetchRequest(onlyA);
    EXPECT_EQ(titles(observer.latestSnapshot()), std::vector<std::string>{"a"});
    platform::storetest::insertNotes(*context, {"d"});
    EXPECT_EQ(titles(observer.latestSnapshot()), std::vector<std::string>{"a"});
    observer.resetFetchRequest();
    EXPECT_EQ(titles(observer.latestSnapshot()), (std::vector<std::string>{"a", "b", "d"}));
}

TEST_F(FetchedResultObserverTest, UnsavedChangesReachEveryListenerOnceATurn) {
    FetchedResultObserver<Note> observer(notesByTitle(), context, std::nullopt, std::nullopt, true);
    observer.performFetch();
    platform::MainExecutor::shared().runUntilIdle();
    auto iterator = observer.resultStream().makeIterator();
    ASSERT_TRUE(next(iterator));
    int published = 0;
    auto counting = observer.updatePublisher().connect([&](const Snapshot&) { ++published; });

    context->insert<Note>()->setTitle("c");
    context->deleteObject(observer.object(observer.latestSnapshot().itemIdentifiers().front()));
    EXPECT_EQ(published, 0);
    platform::MainExecutor::shared().runUntilIdle();
    ASSERT_EQ(published, 1);  // the stream has one to read, too
    EXPECT_EQ(titles(observer.latestSnapshot()), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(next(iterator), observer.latestSnapshot());

    context->rollback();
    platform::MainExecutor::shared().runUntilIdle();
    EXPECT_EQ(published, 2);
    EXPECT_EQ(titles(observer.latestSnapshot()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FetchedResultObserverTest, TheStreamEndsWithTheObserverOnlyWhenAskedTo) {
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finishStreamOnDeallocate" : "left open");
        auto observer = std::make_unique<FetchedResultObserver<Note>>(
            notesByTitle(), context, std::nullopt, std::nullopt, finish);
        auto stream = observer->resultStream();
        auto continuation = *observer->streamContinuation();
        observer->performFetch();
        observer.reset();

        auto iterator = stream.makeIterator();
        auto queued = next(iterator);
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued->numberOfItems(), 2u);
        // An ended stream takes nothing more; an open one delivers what comes next.
        auto added = continuation.yield(Snapshot());
        EXPECT_EQ(added == platform::YieldResult<Snapshot>::terminated(), finish);
        EXPECT_EQ(next(iterator), finish ? std::nullopt : std::optional<Snapshot>(Snapshot()));
    }
}

TEST_F(FetchedResultObserverTest, ObjectLookupChecksTheClass) {
    auto tags = context->performAndWait([&] {
        context->insertNewObject("Tag")->setValue("name", std::string("t"));
        context->save();
        return context->fetchObjectIDs(FetchRequest("Tag"));
    });
    FetchedResultObserver<Note> observer(notesByTitle(), context, std::nullopt, std::nullopt, true);
    observer.performFetch();
    auto note = observer.latestSnapshot().itemIdentifiers().front();
    EXPECT_EQ(observer.object(note)->title(), "a");
    EXPECT_EQ(observer.objectIfPresent(note, context)->title(), "a");

    try {
        observer.object(tags.front());
        ADD_FAILURE() << "a tag is not a note";
    } catch (const OptionalError<Note>& error) {
        EXPECT_EQ(error.message(), "Object either doesn't exist or isn't of Note type.");
        EXPECT_GT(error.line(), 0);
    }
    EXPECT_EQ(observer.objectIfPresent(tags.front()), nullptr);

    // A deleted object: the context's own error, unchanged.
    context->deleteObject(context->existingObject(note));
    context->save();
    EXPECT_THROW(observer.object(note), platform::StoreError);
    EXPECT_EQ(observer.objectIfPresent(note), nullptr);
}

}  // namespace
}  // namespace corvalo
