#include "platform/store/FetchedResultsController.h"

#include <algorithm>

namespace platform {

FetchedResultsController::FetchedResultsController(FetchRequest request,
                                                   std::shared_ptr<ManagedObjectContext> context,
                                                   std::optional<std::string> sectionNameKeyPath,
                                                   std::optional<std::string> cacheName)
    : request_(std::move(request)),
      context_(std::move(context)),
      sectionNameKeyPath_(std::move(sectionNameKeyPath)),
      cacheName_(std::move(cacheName)) {}

FetchedResultsController::~FetchedResultsController() = default;

void FetchedResultsController::performFetch() {
    refetch();
    deliver();
    if (!watching_) {
        watching_ = true;
        watch_ = context_->objectsDidChange().connect(
            [this](const ObjectChanges& changes) { contextDidChange(changes); });
    }
}

void FetchedResultsController::refetch() {
    auto objects = context_->fetch(request_);
    FetchedResultsSnapshot snapshot;
    if (!sectionNameKeyPath_) {
        std::vector<ManagedObjectID> items;
        items.reserve(objects.size());
        for (const auto& object : objects) items.push_back(object->objectID());
        if (!items.empty()) {
            snapshot.appendSections({""});
            snapshot.appendItems(items);
        }
    } else {
        // Sections in the order their first object appears.
        std::vector<std::string> names;
        std::vector<std::vector<ManagedObjectID>> items;
        for (const auto& object : objects) {
            std::string name = sectionText(object->value(*sectionNameKeyPath_));
            auto found = std::find(names.begin(), names.end(), name);
            if (found == names.end()) {
                names.push_back(std::move(name));
                items.emplace_back();
                found = names.end() - 1;
            }
            items[static_cast<std::size_t>(found - names.begin())].push_back(object->objectID());
        }
        snapshot.appendSections(names);
        for (std::size_t index = 0; index < names.size(); ++index) {
            snapshot.appendItems(items[index], names[index]);
        }
    }
    objects_ = std::move(objects);
    snapshot_ = std::move(snapshot);
}

void FetchedResultsController::deliver() {
    if (auto delegate = delegate_.lock()) delegate->controllerDidChangeContent(*this, snapshot_);
}

void FetchedResultsController::contextDidChange(const ObjectChanges& changes) {
    auto touches = [&](const std::vector<ManagedObjectID>& ids) {
        return std::any_of(ids.begin(), ids.end(),
                           [&](const auto& id) { return id.entityName() == request_.entityName; });
    };
    if (!touches(changes.inserted) && !touches(changes.updated) && !touches(changes.deleted))
        return;
    const FetchedResultsSnapshot previous = snapshot_;
    refetch();
    // Changes of objects the request does not select leave the result as it was: no snapshot.
    const auto items = snapshot_.itemIdentifiers();
    const bool changedInside = std::any_of(
        changes.updated.begin(), changes.updated.end(),
        [&](const auto& id) { return std::find(items.begin(), items.end(), id) != items.end(); });
    if (changedInside || !(snapshot_ == previous)) deliver();
}

}  // namespace platform
