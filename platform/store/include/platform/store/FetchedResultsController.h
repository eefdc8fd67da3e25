#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/values/Cancellable.h"
#include "platform/store/DataSourceSnapshot.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"

namespace platform {

using FetchedResultsSnapshot = DataSourceSnapshot<std::string, ManagedObjectID>;

class FetchedResultsController;
class FetchOrder;

class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void controllerDidChangeContent(FetchedResultsController& controller,
                                            const FetchedResultsSnapshot& snapshot) = 0;
};

// Keeps one fetch of a context under watch and hands its state to the delegate as snapshots:
// sections named by the text of the section key path's attribute (one unnamed "" section
// without a key path) in the order their first object comes, items by object ID. A snapshot is
// delivered on the context's queue by performFetch, and again whenever objects the request
// selects (or selected) change in the context: its saves, changes merged into it, and its
// unsaved inserts, changes, deletes and rollbacks (once per turn of its queue). The controller
// applies each change to the result it holds, which stays what a new fetch would give; it
// does not fetch again. A failure while it follows a change (a predicate that throws, a store
// that cannot be read) is reported on standard error and leaves the last result as it was.
// Use the controller on the context's queue.
class FetchedResultsController {
public:
    // The cache name is accepted for the callers' sake; results are not cached on disk.
    FetchedResultsController(FetchRequest request, std::shared_ptr<ManagedObjectContext> context,
                             std::optional<std::string> sectionNameKeyPath = std::nullopt,
                             std::optional<std::string> cacheName = std::nullopt);
    ~FetchedResultsController();
    FetchedResultsController(const FetchedResultsController&) = delete;
    FetchedResultsController& operator=(const FetchedResultsController&) = delete;

    const FetchRequest& fetchRequest() const { return request_; }
    const std::shared_ptr<ManagedObjectContext>& managedObjectContext() const { return context_; }
    const std::optional<std::string>& sectionNameKeyPath() const { return sectionNameKeyPath_; }
    const std::optional<std::string>& cacheName() const { return cacheName_; }

    // Held weakly.
    void setDelegate(std::weak_ptr<FetchedResultsControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Fetches, delivers the first snapshot and starts watching the context; throws the
    // fetch's error, and StoreError unknownEntity when the section key path names no attribute
    // of the request's entity.
    void performFetch();

    const std::vector<std::shared_ptr<ManagedObject>>& fetchedObjects() const { return objects_; }
    const FetchedResultsSnapshot& snapshot() const { return snapshot_; }

private:
    void fetch();
    void rebuildSnapshot();
    void deliver();
    void contextDidChange(const ObjectChanges& changes);
    bool apply(const ObjectChanges& changes);
    bool selects(const ManagedObject& object) const;
    std::string sectionName(const ManagedObject& object) const;
    std::size_t itemPosition(std::size_t section, std::size_t position) const;
    void removeAt(std::size_t position);
    void insertInOrder(const std::shared_ptr<ManagedObject>& object);
    void orderSections();

    FetchRequest request_;
    std::shared_ptr<ManagedObjectContext> context_;
    std::optional<std::string> sectionNameKeyPath_;
    std::optional<std::string> cacheName_;
    std::weak_ptr<FetchedResultsControllerDelegate> delegate_;
    // Set by fetch: the entity, the order of the result and the section attribute.
    std::shared_ptr<const EntityDescription> entity_;
    std::unique_ptr<const FetchOrder> order_;
    std::optional<std::size_t> sectionAttribute_;
    // The result in order; for each object, the position in snapshot_ of its section and the
    // key of its ID when it came in (negative for a temporary ID), so that an object its
    // context no longer knows is found without reading every object.
    std::vector<std::shared_ptr<ManagedObject>> objects_;
    std::vector<std::size_t> sectionOf_;
    std::vector<std::int64_t> keys_;
    FetchedResultsSnapshot snapshot_;
    bool watching_ = false;
    bool stale_ = false;  // a change could not be followed: the next one fetches afresh
    Cancellable watch_;
};

}  // namespace platform
