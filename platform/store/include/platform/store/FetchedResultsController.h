#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Cancellable.h"
#include "platform/store/DataSourceSnapshot.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"

namespace platform {

using FetchedResultsSnapshot = DataSourceSnapshot<std::string, ManagedObjectID>;

class FetchedResultsController;

class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void controllerDidChangeContent(FetchedResultsController& controller,
                                            const FetchedResultsSnapshot& snapshot) = 0;
};

// Keeps one fetch of a context under watch and hands its state to the delegate as snapshots:
// sections named by the text of the section key path's attribute (one unnamed "" section
// without a key path), items by object ID. A snapshot is delivered on the context's queue by
// performFetch, and again whenever a save of the context, or changes merged into it, insert,
// change or delete objects the request selects. Use the controller on the context's queue.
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
    // fetch's error.
    void performFetch();

    const std::vector<std::shared_ptr<ManagedObject>>& fetchedObjects() const { return objects_; }
    const FetchedResultsSnapshot& snapshot() const { return snapshot_; }

private:
    void refetch();
    void deliver();
    void contextDidChange(const ObjectChanges& changes);

    FetchRequest request_;
    std::shared_ptr<ManagedObjectContext> context_;
    std::optional<std::string> sectionNameKeyPath_;
    std::optional<std::string> cacheName_;
    std::weak_ptr<FetchedResultsControllerDelegate> delegate_;
    std::vector<std::shared_ptr<ManagedObject>> objects_;
    FetchedResultsSnapshot snapshot_;
    bool watching_ = false;
    Cancellable watch_;
};

}  // namespace platform
