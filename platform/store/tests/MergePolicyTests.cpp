#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/StoreError.h"

namespace platform {
namespace {

using storetest::Note;
using storetest::openContainer;
using testing::TemporaryDirectory;

struct Stored {
    std::int64_t rank;
    double score;
    bool done;
    friend bool operator==(const Stored&, const Stored&) = default;
};

std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << "{rank " << s.rank << ", score " << s.score << ", done " << s.done << "}";
}

Stored storedOf(const ManagedObject& note) {
    return {note.get<std::int64_t>("rank").value_or(-1), note.get<double>("score").value_or(-1),
            note.get<bool>("done").value_or(false)};
}

// One note, read by two contexts before either changes it.
class MergeConflicts : public ::testing::Test {
protected:
    // A fresh store file for each case.
    void start() {
        first.reset();
        second.reset();
        container = openContainer(
            model, directory.path() / ("Notes" + std::to_string(++files) + ".sqlite"));
        auto setup = container->newBackgroundContext();
        setup->performAndWait([&] {
            auto note = setup->insert<Note>();
            note->setTitle("shared");
            note->setValue("rank", std::int64_t{1});
            note->setValue("score", 1.0);
            note->setValue("done", false);
            setup->save();
        });
        first = container->newBackgroundContext();
        second = container->newBackgroundContext();
        firstNote = fetchOne(*first);
        secondNote = fetchOne(*second);
    }

    static std::shared_ptr<ManagedObject> fetchOne(ManagedObjectContext& context) {
        return context.performAndWait([&] { return context.fetch(FetchRequest("Note")).at(0); });
    }

    // What a context that never saw the note reads from the file; nullopt when the row is gone.
    std::optional<Stored> stored() {
        auto reader = container->newBackgroundContext();
        return reader->performAndWait([&]() -> std::optional<Stored> {
            auto notes = reader->fetch(FetchRequest("Note"));
            if (notes.empty()) return std::nullopt;
            return storedOf(*notes[0]);
        });
    }

    int files = 0;
    TemporaryDirectory directory;
    std::shared_ptr<const ManagedObjectModel> model = storetest::loadNotesModel(directory.path());
    std::unique_ptr<PersistentContainer> container;
    std::shared_ptr<ManagedObjectContext> first;
    std::shared_ptr<ManagedObjectContext> second;
    std::shared_ptr<ManagedObject> firstNote;
    std::shared_ptr<ManagedObject> secondNote;
};

struct PolicyCase {
    const char* name;
    std::shared_ptr<const MergePolicy> policy;
};

std::vector<PolicyCase> policyCases() {
    return {
        {"error", MergePolicy::errorPolicy()},
        {"store trumps", MergePolicy::mergeByPropertyStoreTrump()},
        {"object trumps", MergePolicy::mergeByPropertyObjectTrump()},
        {"overwrite", MergePolicy::overwrite()},
        {"rollback", MergePolicy::rollback()},
        {"object trumps, made by the caller",
         std::make_shared<const MergePolicy>(MergePolicyType::mergeByPropertyObjectTrump)},
    };
}

// The first context changes rank and done and saves; the second changes rank and score and
// saves under each policy. Start: rank 1, score 1, done false.
TEST_F(MergeConflicts, SameObjectChangedInTwoContextsResolvesByPolicy) {
    const struct {
        Stored expected;
        bool saveFails;
    } outcomes[] = {
        {{2, 1.0, true}, true},    // error: the second save fails, nothing of it is written
        {{2, 3.0, true}, false},   // store trumps: the store's rank, the unopposed score
        {{3, 3.0, true}, false},   // object trumps: both of the context's changes, the store's done
        {{3, 3.0, false}, false},  // overwrite: the context's whole object
        {{2, 1.0, true}, false},   // rollback: the store's row, the context's changes dropped
        {{3, 3.0, true}, false},
    };
    const auto cases = policyCases();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        start();
        const auto& c = cases[index];
        first->performAndWait([&] {
            firstNote->setValue("rank", std::int64_t{2});
            firstNote->setValue("done", true);
            first->save();
        });
        bool failed = false;
        second->performAndWait([&] {
            second->setMergePolicy(c.policy);
            secondNote->setValue("rank", std::int64_t{3});
            secondNote->setValue("score", 3.0);
            try {
                second->save();
            } catch (const MergeConflictError& error) {
                failed = true;
                EXPECT_EQ(error.objectIDs(), std::vector<ManagedObjectID>{secondNote->objectID()});
                EXPECT_NE(error.description().find(secondNote->objectID().uriRepresentation()),
                          std::string::npos);
            }
        });
        EXPECT_EQ(failed, outcomes[index].saveFails) << c.name;
        EXPECT_EQ(stored(), outcomes[index].expected) << c.name;
        second->performAndWait([&] {
            if (failed) {
                EXPECT_TRUE(second->hasChanges()) << c.name;
                EXPECT_EQ(storedOf(*secondNote), (Stored{3, 3.0, false})) << c.name;
            } else {
                EXPECT_FALSE(second->hasChanges()) << c.name;
                EXPECT_EQ(storedOf(*secondNote), outcomes[index].expected) << c.name;
                // The context goes on saving without a conflict.
                secondNote->setValue("score", 4.0);
                second->save();
            }
        });
    }
}

// One context deletes the object while the other changes it, in both orders.
TEST_F(MergeConflicts, DeletionAgainstChangeResolvesByPolicy) {
    const struct {
        bool rowAfterChangeOverDeletion;  // first deletes, second changes and saves
        bool rowAfterDeletionOverChange;  // first changes, second deletes and saves
    } outcomes[] = {
        {false, true},   // error: the second save fails either way
        {false, false},  // store trumps: the deletion stays; the deletion goes through
        {true, false},   // object trumps: the changed object is written back
        {true, false},   // overwrite
        {false, true},   // rollback: the store's state stays
        {true, false},
    };
    const auto cases = policyCases();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        for (bool secondDeletes : {false, true}) {
            start();
            const auto& c = cases[index];
            first->performAndWait([&] {
                if (secondDeletes) {
                    firstNote->setValue("rank", std::int64_t{2});
                } else {
                    first->deleteObject(firstNote);
                }
                first->save();
            });
            second->performAndWait([&] {
                second->setMergePolicy(c.policy);
                if (secondDeletes) {
                    second->deleteObject(secondNote);
                } else {
                    secondNote->setValue("score", 3.0);
                }
                try {
                    second->save();
                } catch (const MergeConflictError&) {
                }
            });
            const bool expected = secondDeletes ? outcomes[index].rowAfterDeletionOverChange
                                                : outcomes[index].rowAfterChangeOverDeletion;
            EXPECT_EQ(stored().has_value(), expected)
                << c.name << (secondDeletes ? ", deleting" : ", changing");
        }
    }
}

}  // namespace
}  // namespace platform
