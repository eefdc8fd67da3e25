#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/values/Cancellable.h"
#include "platform/values/Signal.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/MergePolicy.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace platform {

class Executor;

// A scratch pad of objects on one queue. Every use of a context and its objects happens on its
// queue: inside perform/performAndWait, or (main-queue contexts) on the main thread.
// - An object is registered once per ID: while anyone holds it, fetches and lookups give that
//   same object. The context itself holds only objects with unsaved changes; an unchanged one
//   goes when its last holder lets go of it, and a later fetch reads it afresh.
// - A main-queue context runs its blocks on MainExecutor::shared().
// - A private-queue context runs perform blocks one at a time on the thread pool;
//   performAndWait runs the block on the calling thread once the queue is free (and inline when
//   called from the queue itself).
class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
public:
    enum class ConcurrencyType { privateQueue, mainQueue };

    static std::shared_ptr<ManagedObjectContext> make(
        ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    ConcurrencyType concurrencyType() const { return type_; }
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const {
        return coordinator_;
    }

    // Runs the block later on the context's queue. A block must not throw.
    void perform(std::function<void()> block);
    // Runs the block on the context's queue and waits for it; its result or exception comes back.
    template <class F>
    auto performAndWait(F&& block) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            std::exception_ptr error;
            runAndWait([&] {
                try {
                    block();
                } catch (...) {
                    error = std::current_exception();
                }
            });
            if (error) std::rethrow_exception(error);
        } else {
            std::optional<R> result;
            std::exception_ptr error;
            runAndWait([&] {
                try {
                    result.emplace(block());
                } catch (...) {
                    error = std::current_exception();
                }
            });
            if (error) std::rethrow_exception(error);
            return std::move(*result);
        }
    }

    // A new object of the entity with its attributes' defaults; StoreError unknownEntity.
    std::shared_ptr<ManagedObject> insertNewObject(std::string_view entityName);
    template <class T>
    std::shared_ptr<T> insert() {
        ManagedObjectClass::of<T>();
        return std::static_pointer_cast<T>(insertNewObject(T::entityName));
    }
    // Marks an object of this context for deletion at the next save (a new one is simply
    // dropped).
    void deleteObject(const std::shared_ptr<ManagedObject>& object);

    // The stored objects of the request's entity with this context's unsaved changes laid over
    // them (its new objects included, its deleted ones left out), filtered and sorted.
    std::vector<std::shared_ptr<ManagedObject>> fetch(const FetchRequest& request);
    template <class T>
    std::vector<std::shared_ptr<T>> fetch(const FetchRequest& request) {
        std::vector<std::shared_ptr<T>> typed;
        for (auto& object : fetch(request)) {
            if (auto cast = std::dynamic_pointer_cast<T>(object)) typed.push_back(std::move(cast));
        }
        return typed;
    }
    // The same selection as IDs (the result type the request asks for does not matter).
    std::vector<ManagedObjectID> fetchObjectIDs(const FetchRequest& request);
    // The number of objects fetch() would give. Without a predicate the store counts its rows
    // and the context's unsaved inserts and deletes are laid over the count; with one, every
    // object is read and tested.
    std::size_t count(const FetchRequest& request);

    // The object with that ID, registered in this context; StoreError objectNotFound when no such
    // object exists in the stores (or, for a temporary ID, in this context).
    std::shared_ptr<ManagedObject> existingObject(const ManagedObjectID& id);
    // The registered object, or null; never reads the store.
    std::shared_ptr<ManagedObject> registeredObject(const ManagedObjectID& id) const;

    bool hasChanges() const;
    std::vector<std::shared_ptr<ManagedObject>> insertedObjects() const { return inserted_; }
    std::vector<std::shared_ptr<ManagedObject>> updatedObjects() const;
    std::vector<std::shared_ptr<ManagedObject>> deletedObjects() const { return deleted_; }

    // Checks the changed objects (required values present, no NaN in a double or date), then
    // writes the changes in one transaction per store. On failure nothing is written and the
    // changes stay in the context; the error (StoreError, MergeConflictError) is thrown, also
    // incompatibleModel when another coordinator migrated a store since it was opened. Stores
    // are separate files and commit one after another: when one fails to commit after another
    // did, the context takes on what was committed and keeps the rest as unsaved changes, and
    // the StoreError names the objects that were not saved. Once a store committed, nothing an
    // observer of the save throws turns it into a failure: that is reported on standard error.
    void save();
    // Drops every unsaved change.
    void rollback();
    // Drops every change and forgets every registered object.
    void reset();

    // The policy may be read and set from any thread; a save uses the one set when it starts.
    std::shared_ptr<const MergePolicy> mergePolicy() const;
    // A null policy is ignored.
    void setMergePolicy(std::shared_ptr<const MergePolicy> policy);

    // Whether saves of other contexts on the same coordinator are merged into this one (on its
    // queue, after they commit).
    bool automaticallyMergesChangesFromParent() const { return automaticallyMerges_; }
    void setAutomaticallyMergesChangesFromParent(bool merges);

    // Brings registered objects up to date with changes saved elsewhere: deleted ones are
    // forgotten, updated ones reread (keeping this context's own unsaved changes on top). An
    // object that cannot be reread keeps its values; the first such error is thrown once
    // everything else is merged and announced. Merges of other contexts' saves that the context
    // makes by itself report their failures on standard error.
    void mergeChanges(const ObjectChanges& changes);
    // mergeChanges in each context, on its queue, waiting, in order.
    static void mergeChangesFromRemoteContextSave(
        const ObjectChanges& changes,
        const std::vector<std::shared_ptr<ManagedObjectContext>>& contexts);

    // Deletes in the store; this context's objects are not touched (merge the result).
    BatchDeleteResult execute(const BatchDeleteRequest& request);

    // The did-save notification: the IDs a save of this context inserted, updated and deleted,
    // emitted on its queue after the commit.
    Signal<const ObjectChanges&>& didSave() { return didSave_; }
    // Emitted on the queue when objects of this context changed: after its saves, after changes
    // merged into it, and, once per turn of its queue, after unsaved inserts, changes, deletes
    // and rollbacks (new objects under their temporary IDs; objects deleted or dropped as
    // deleted; the rest as updated).
    Signal<const ObjectChanges&>& objectsDidChange() { return objectsDidChange_; }

private:
    struct Queue;

    ManagedObjectContext(ConcurrencyType type,
                         std::shared_ptr<PersistentStoreCoordinator> coordinator);
    void runAndWait(const std::function<void()>& block);
    std::shared_ptr<ManagedObject> materialize(
        const std::shared_ptr<const EntityDescription>& entity, const ManagedObjectID& id,
        std::int64_t version, std::vector<AttributeValue> values);
    std::vector<std::shared_ptr<ManagedObject>> select(const FetchRequest& request, bool sorted);
    void forget(const ManagedObjectID& id);
    void markUpdated(ManagedObject& object);
    void enroll(const std::shared_ptr<ManagedObject>& object);
    void unregister(const ManagedObject& object);
    void noteChange(const std::shared_ptr<ManagedObject>& object);
    void announceNotedChanges();
    void announce(const ObjectChanges& saved, ObjectChanges& seen);

    friend class ManagedObject;

    const ConcurrencyType type_;
    const std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<Queue> queue_;
    mutable std::mutex policyMutex_;
    std::shared_ptr<const MergePolicy> mergePolicy_;  // guarded by policyMutex_
    std::atomic<bool> automaticallyMerges_{false};
    Cancellable mergeSubscription_;

    // Every registered object by ID; the change lists hold the changed ones.
    std::unordered_map<ManagedObjectID, std::weak_ptr<ManagedObject>> registered_;
    std::size_t largestRegistry_ = 0;  // since the heap was last trimmed
    std::vector<std::shared_ptr<ManagedObject>> inserted_;
    std::vector<std::shared_ptr<ManagedObject>> updated_;
    std::vector<std::shared_ptr<ManagedObject>> deleted_;
    // Objects changed since objectsDidChange last told of them, announced once per turn.
    std::vector<std::shared_ptr<ManagedObject>> noted_;
    bool announcementScheduled_ = false;

    Signal<const ObjectChanges&> didSave_;
    Signal<const ObjectChanges&> objectsDidChange_;
};

}  // namespace platform
