/*
 * Keeps a request's results in a context as an ordered list, split into sections by an attribute's
 * text, and hands a snapshot of it to a delegate. performFetch reads the whole result and then
 * follows the context's objectsDidChange. There, apply edits the list in place: it takes out each
 * changed object of the entity and inserts those that still qualify at their place under
 * FetchOrder. objects_, sectionOf_ and keys_ run in parallel, with one entry per result object,
 * and snapshot_ mirrors them. A change that fails to apply marks the result stale, and the next
 * change fetches it afresh.
 */
#include "platform/store/FetchedResultsController.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "FetchOrder.h"
#include "platform/store/StoreError.h"

namespace platform {

namespace {

// Past this many changed objects at once, the result is merged and its snapshot made afresh
// rather than edited one object at a time.
constexpr std::size_t editLimit = 64;

// Negating temporary numbers keeps the two kinds apart: temporary ID 5 gives -5, while stored key
// 5 gives 5.
std::int64_t keyOf(const ManagedObjectID& id) {
    return id.isTemporaryID() ? -id.primaryKey() : id.primaryKey();
}

}  // namespace

FetchedResultsController::FetchedResultsController(FetchRequest request,
                                                   std::shared_ptr<ManagedObjectContext> context,
                                                   std::optional<std::string> sectionNameKeyPath,
                                                   std::optional<std::string> cacheName)
    : request_(std::move(request)),
      context_(std::move(context)),
      sectionNameKeyPath_(std::move(sectionNameKeyPath)),
      cacheName_(std::move(cacheName)) {}

FetchedResultsController::~FetchedResultsController() = default;

// This must run before any change is followed. Only here is the controller connected to the
// context, and only once, however often it is called.
void FetchedResultsController::performFetch() {
    fetch();
    deliver();
    if (!watching_) {
        watching_ = true;
        watch_ = context_->objectsDidChange().connect(
            [this](const ObjectChanges& changes) { contextDidChange(changes); });
    }
}

void FetchedResultsController::fetch() {
    // Everything that can throw runs before any member is assigned, so a failed fetch leaves the
    // previous result, order and snapshot as they were.
    auto entity =
        context_->persistentStoreCoordinator()->managedObjectModel()->entity(request_.entityName);
    if (!entity) {
        throw StoreError(StoreError::unknownEntity,
                         "The model has no entity " + (isPlainIdentifier(request_.entityName)
                                                           ? request_.entityName
                                                           : std::string("of that name")));
    }
    auto order = std::make_unique<const FetchOrder>(*entity, request_);
    std::optional<std::size_t> sectionAttribute;
    // The section attribute is resolved once. Without a key path, every object falls into one
    // section named by the empty text.
    if (sectionNameKeyPath_) sectionAttribute = attributeIndex(*entity, *sectionNameKeyPath_);
    auto objects = context_->fetch(request_);

    entity_ = std::move(entity);
    order_ = std::move(order);
    sectionAttribute_ = sectionAttribute;
    objects_ = std::move(objects);
    rebuildSnapshot();
    stale_ = false;
}

std::string FetchedResultsController::sectionName(const ManagedObject& object) const {
    return sectionAttribute_ ? sectionText(FetchOrder::valueAt(object, *sectionAttribute_))
                             : std::string();
}

// The object belongs in the result now if it is in this context, is not deleted, has this exact
// entity description (compared by address) and passes the predicate.
bool FetchedResultsController::selects(const ManagedObject& object) const {
    return object.managedObjectContext() == context_.get() && !object.isDeleted() &&
           &object.entity() == entity_.get() && (!request_.predicate || request_.predicate(object));
}

// Sections come in the order of their first object in the result. For example, section names B, A,
// B give sections B and A, with sectionOf_ 0, 1, 0.
void FetchedResultsController::rebuildSnapshot() {
    std::vector<std::string> names;
    std::vector<std::vector<ManagedObjectID>> items;
    std::unordered_map<std::string, std::size_t> positions;
    sectionOf_.assign(objects_.size(), 0);
    keys_.resize(objects_.size());
    for (std::size_t index = 0; index < objects_.size(); ++index) {
        // keys_ holds the key of each object's ID as it came into the result. apply uses it to
        // find objects the context no longer has.
        keys_[index] = keyOf(objects_[index]->objectID());
        auto [found, added] = positions.try_emplace(sectionName(*objects_[index]), names.size());
        if (added) {
            names.push_back(found->first);
            items.emplace_back();
        }
        sectionOf_[index] = found->second;
        items[found->second].push_back(objects_[index]->objectID());
    }
    snapshot_ = FetchedResultsSnapshot();
    for (std::size_t index = 0; index < names.size(); ++index) {
        snapshot_.appendSection(names[index], std::move(items[index]));
    }
}

void FetchedResultsController::deliver() {
    // Nothing is delivered once the delegate is gone; the weak reference never keeps it alive.
    if (auto delegate = delegate_.lock()) delegate->controllerDidChangeContent(*this, snapshot_);
}

void FetchedResultsController::contextDidChange(const ObjectChanges& changes) {
    // Called from the context's announcements, which have nobody to throw to.
    try {
        // After a failed change, the edited result is behind the context, so the whole result is
        // fetched anew.
        if (stale_) {
            fetch();
            deliver();
        } else if (apply(changes)) {
            deliver();
        }
    } catch (...) {
        // Marking the result stale makes the next change refetch it, instead of editing a result
        // that missed this change.
        stale_ = true;
        reportFailure("Following the changes of a fetched-results controller's context",
                      std::current_exception());
    }
}

bool FetchedResultsController::apply(const ObjectChanges& changes) {
    // The objects of the request's entity that may have changed, each once; whether it is gone.
    std::vector<ManagedObjectID> candidates;
    std::vector<bool> gone;
    std::unordered_map<ManagedObjectID, std::size_t> seen;
    auto consider = [&](const std::vector<ManagedObjectID>& ids, bool deleted) {
        for (const auto& id : ids) {
            if (id.entityName() != request_.entityName) continue;
            auto [known, added] = seen.try_emplace(id, candidates.size());
            if (added) {
                candidates.push_back(id);
                gone.push_back(deleted);
            } else if (deleted) {
                gone[known->second] = true;
            }
        }
    };
    // Deletions are taken first, so an ID that is also listed as inserted or updated stays marked
    // as gone.
    consider(changes.deleted, true);
    consider(changes.inserted, false);
    consider(changes.updated, false);
    if (candidates.empty()) return false;

    // Many changes at once, against the result's size, are cheaper read in one fetch than one
    // object at a time. A snapshot follows when the result changed or holds a changed object.
    if (candidates.size() > editLimit && candidates.size() * 4 > objects_.size()) {
        // With the limit of 64, 100 changes against a 300-object result cause a refetch (400 >
        // 300). Against 500 objects, the same changes are edited in.
        const FetchedResultsSnapshot previous = snapshot_;
        fetch();
        // An unchanged snapshot still counts as a change when the result holds a changed object,
        // because that object's values may differ.
        return !(snapshot_ == previous) ||
               std::any_of(objects_.begin(), objects_.end(),
                           [&](const auto& object) { return seen.contains(object->objectID()); });
    }

    // First everything that can fail (reading an object, a predicate), changing nothing yet:
    // which candidates belong in the result now, and where those it holds stand in it, found
    // by the object the context has for the ID (whose ID may be new since it came in) or by the
    // key its ID had then (an object the context no longer has).
    std::vector<const ManagedObject*> known;
    std::vector<std::pair<std::int64_t, ManagedObjectID>> keyed;
    std::vector<std::shared_ptr<ManagedObject>> additions;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const ManagedObjectID& id = candidates[index];
        // Every candidate the result holds is taken out, and those that still qualify go back in
        // at their new place. An update that moves an object is thus handled as a delete plus an
        // insert.
        auto object = context_->registeredObject(id);
        if (object) known.push_back(object.get());
        keyed.emplace_back(keyOf(id), id);
        if (gone[index]) continue;
        if (!object && !id.isTemporaryID()) {
            try {
                // A stored object that the context has not registered is read here. A row that no
                // longer exists means the object is not added; any other failure reaches
                // contextDidChange.
                object = context_->existingObject(id);
            } catch (const StoreError& error) {
                if (error.code() != StoreError::objectNotFound) throw;
            }
        }
        if (object && selects(*object)) additions.push_back(std::move(object));
    }
    std::vector<std::size_t> positions;
    // Few candidates are checked by linear scans; more go into hash tables, which keeps the search
    // linear in the result's size.
    if (candidates.size() <= 16) {
        auto hasKeyAndID = [&](std::size_t index) {
            for (const auto& [key, id] : keyed) {
                // The stored key and the object's current ID must both match the candidate.
                if (keys_[index] == key && objects_[index]->objectID() == id) return true;
            }
            return false;
        };
        for (std::size_t index = 0; index < objects_.size(); ++index) {
            if (std::find(known.begin(), known.end(), objects_[index].get()) != known.end() ||
                hasKeyAndID(index)) {
                positions.push_back(index);
            }
        }
    } else {
        const std::unordered_set<const ManagedObject*> knownSet(known.begin(), known.end());
        std::unordered_map<std::int64_t, std::vector<ManagedObjectID>> idsByKey;
        for (const auto& [key, id] : keyed) idsByKey[key].push_back(id);
        for (std::size_t index = 0; index < objects_.size(); ++index) {
            bool found = knownSet.contains(objects_[index].get());
            if (!found) {
                if (auto ids = idsByKey.find(keys_[index]); ids != idsByKey.end()) {
                    found = std::find(ids->second.begin(), ids->second.end(),
                                      objects_[index]->objectID()) != ids->second.end();
                }
            }
            if (found) positions.push_back(index);
        }
    }
    // None of the changes touches the result, so there is nothing to deliver.
    if (positions.empty() && additions.empty()) return false;

    // Past the limit, each per-item snapshot edit would count through sectionOf_, so the list is
    // merged and the snapshot rebuilt instead.
    if (positions.size() + additions.size() > editLimit) {
        std::vector<bool> leaving(objects_.size(), false);
        for (std::size_t position : positions) leaving[position] = true;
        std::vector<std::shared_ptr<ManagedObject>> staying;
        staying.reserve(objects_.size() - positions.size());
        for (std::size_t index = 0; index < objects_.size(); ++index) {
            if (!leaving[index]) staying.push_back(std::move(objects_[index]));
        }
        // The staying objects are still in order, so sorting only the additions and merging them
        // in gives the same list as a full sort.
        std::sort(additions.begin(), additions.end(), *order_);
        objects_.clear();
        objects_.reserve(staying.size() + additions.size());
        std::merge(staying.begin(), staying.end(), additions.begin(), additions.end(),
                   std::back_inserter(objects_), *order_);
        rebuildSnapshot();
        return true;
    }
    // From the back, so the positions still to go stay where they were.
    for (auto position = positions.rbegin(); position != positions.rend(); ++position) {
        removeAt(*position);
    }
    // Insertions come after all removals, so an updated object that still qualifies is placed
    // where FetchOrder puts it now.
    for (const auto& object : additions) insertInOrder(object);
    // Moves any section appended by insertInOrder, or whose first object changed, to its place.
    orderSections();
    return true;
}

std::size_t FetchedResultsController::itemPosition(std::size_t section,
                                                   std::size_t position) const {
    // A section's items come in the order of the result: the item at this position of the
    // result follows those of its section before it.
    if (snapshot_.numberOfSections() == 1) return position;
    // Counts the earlier result entries in the same section. With sectionOf_ 0, 1, 0, 1, position
    // 3 is item 1 of section 1.
    return static_cast<std::size_t>(std::count(
        sectionOf_.begin(), sectionOf_.begin() + static_cast<std::ptrdiff_t>(position), section));
}

void FetchedResultsController::removeAt(std::size_t position) {
    const std::size_t section = sectionOf_[position];
    // The snapshot is edited before sectionOf_ loses the entry, because itemPosition counts
    // through it.
    snapshot_.deleteItem(section, itemPosition(section, position));
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(position));
    sectionOf_.erase(sectionOf_.begin() + static_cast<std::ptrdiff_t>(position));
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(position));
    // An emptied section is dropped, and the sections after it move down one index, keeping
    // sectionOf_ in step with the snapshot.
    if (snapshot_.numberOfItems(section) == 0) {
        snapshot_.deleteSection(section);
        for (auto& other : sectionOf_) {
            if (other > section) --other;
        }
    }
}

void FetchedResultsController::insertInOrder(const std::shared_ptr<ManagedObject>& object) {
    // FetchOrder is a total order over distinct objects, so upper_bound finds the one place where
    // the object belongs.
    const auto at = std::upper_bound(objects_.begin(), objects_.end(), object, *order_);
    const auto position = static_cast<std::size_t>(at - objects_.begin());
    const std::string name = sectionName(*object);
    std::size_t section = 0;
    if (auto known = snapshot_.indexOfSection(name)) {
        section = *known;
    } else {
        // A new section goes last for now; orderSections puts it where its first object says.
        section = snapshot_.numberOfSections();
        snapshot_.insertSection(section, name);
    }
    // itemPosition runs before sectionOf_ gains the entry, so it counts only the objects before
    // the new one.
    snapshot_.insertItem(object->objectID(), section, itemPosition(section, position));
    objects_.insert(at, object);
    sectionOf_.insert(sectionOf_.begin() + static_cast<std::ptrdiff_t>(position), section);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(position), keyOf(object->objectID()));
}

void FetchedResultsController::orderSections() {
    const std::size_t count = snapshot_.numberOfSections();
    if (count < 2) return;
    // Every section holds at least one object, since removeAt drops emptied ones, so each section
    // gets a position in the scan below.
    constexpr std::size_t unseen = static_cast<std::size_t>(-1);
    std::vector<std::size_t> newPositions(count, unseen);
    std::size_t next = 0;
    // Sections are renumbered by first appearance in the result, as rebuildSnapshot orders them.
    // For example, sectionOf_ 1, 0, 1 maps section 1 to 0 and section 0 to 1.
    for (std::size_t section : sectionOf_) {
        if (newPositions[section] == unseen) newPositions[section] = next++;
        if (next == count) break;
    }
    bool unchanged = true;
    for (std::size_t index = 0; index < count; ++index) unchanged &= newPositions[index] == index;
    if (unchanged) return;
    snapshot_.reorderSections(newPositions);
    for (auto& section : sectionOf_) section = newPositions[section];
}

}  // namespace platform
