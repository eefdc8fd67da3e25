/*
 * Keeps in-memory objects for one persistent store coordinator: objects are built from fetched
 * rows or inserted new, kept in a registry of weak references keyed by ID, and tracked in
 * inserted, updated and deleted lists until save, rollback or reset. Each context runs its work on
 * a Queue that either posts blocks to the main executor or runs them one at a time on the shared
 * thread pool. Changes are gathered by noteChange and announced once per turn of that queue. Save
 * validates, hands the coordinator pointers into the objects' values, and then brings each object
 * in line with what was committed. It then emits the coordinator's didSave, which every context
 * built by make merges on its own queue. The snapshot that setValue takes before the first edit
 * drives changedAttributes, merging, rollback and the values sent as cached.
 */
#include "platform/store/ManagedObjectContext.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <typeindex>

#include "FetchOrder.h"

#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/ThreadPool.h"

namespace platform {

// ---- ManagedObject -------------------------------------------------------------------------

ManagedObject::~ManagedObject() {
    // Runs once the last shared_ptr is gone; the registry holds only weak references, so
    // unregister finds this entry expired and erases it.
    if (context_ != nullptr) context_->unregister(*this);
}

const AttributeValue& ManagedObject::value(std::string_view attribute) const {
    // values_ is parallel to entity_->attributes, so the attribute's position in the entity is
    // also its slot here.
    return values_[attributeIndex(*entity_, attribute)];
}

void ManagedObject::setValue(std::string_view attribute, AttributeValue value) {
    const std::size_t index = attributeIndex(*entity_, attribute);
    const AttributeDescription& description = entity_->attributes[index];
    // Checked before anything changes, so a rejected value leaves both the values and the snapshot
    // as they were.
    if (!valueFitsType(value, description.type)) {
        throw StoreError(StoreError::validationWrongType,
                         "A value of another type or out of range for " + entity_->name + "." +
                             description.name + " (" +
                             std::string(attributeTypeName(description.type)) + ")");
    }
    // The first edit of a fetched object copies its values as they were loaded or last saved;
    // later edits keep that copy. Inserted objects take no snapshot, since all of their values are
    // new.
    if (!inserted_ && committed_ == nullptr) {
        committed_ = std::make_unique<std::vector<AttributeValue>>(values_);
    }
    values_[index] = std::move(value);
    // A detached object (no context) changes its values without being tracked.
    if (context_ != nullptr) context_->markUpdated(*this);
}

std::vector<std::string> ManagedObject::changedAttributes() const {
    std::vector<std::string> names;
    for (std::size_t index = 0; index < values_.size(); ++index) {
        // Inserted objects report every attribute, and fetched objects without a snapshot report
        // none. Example: snapshot {1, "a"} and values {1, "b"} give only the second name; setting
        // "a" again reports nothing.
        if (inserted_ || (committed_ && values_[index] != (*committed_)[index])) {
            names.push_back(entity_->attributes[index].name);
        }
    }
    return names;
}

namespace {

// Which C++ class makes the objects of an entity. Registration happens once per class (from
// ManagedObjectClass::of) and is read by every context, so it lives for the whole process.
struct ClassRegistry {
    // Guards byEntity, since classes register and contexts look them up from any thread.
    std::mutex mutex;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, ManagedObjectClass, std::less<>> byEntity;
};

ClassRegistry& classRegistry() {
    // Never deleted, so lookups made while the process exits still find it.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

}  // namespace

ManagedObjectClass ManagedObjectClass::registerClass(
    std::type_index type, std::string entityName,
    std::function<std::shared_ptr<ManagedObject>()> factory) {
    ManagedObjectClass cls(type, entityName, std::move(factory));
    auto& registry = classRegistry();
    std::lock_guard lock(registry.mutex);
    // A later registration for the same entity name replaces the earlier class.
    registry.byEntity.insert_or_assign(std::move(entityName), cls);
    return cls;
}

std::optional<ManagedObjectClass> ManagedObjectClass::registered(std::string_view entityName) {
    auto& registry = classRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.byEntity.find(entityName);
    // With no class registered, materialize falls back to a plain ManagedObject.
    if (found == registry.byEntity.end()) return std::nullopt;
    return found->second;
}

// ---- Queue ---------------------------------------------------------------------------------

struct ManagedObjectContext::Queue : std::enable_shared_from_this<Queue> {
    // Only the non-main path touches pending, busy, scheduled, owner and freed; a main queue hands
    // everything to the main executor.
    explicit Queue(bool main) : main(main) {}

    void perform(std::function<void()> block) {
        if (main) {
            MainExecutor::shared().post(Job(std::move(block)));
            return;
        }
        // Queued under the mutex; a drain is started only if none is posted and no block is
        // running.
        std::lock_guard lock(mutex);
        pending.push_back(std::move(block));
        scheduleIfNeeded();
    }

    void runAndWait(const std::function<void()>& block) {
        if (main) {
            // Already on the main thread, so the block runs inline; posting and then waiting would
            // block the very thread that must run it.
            if (MainExecutor::isMainThread()) {
                block();
                return;
            }
            // These locals live on this frame, and the posted job uses them by reference; that
            // holds because this call returns only after done is set.
            std::mutex doneMutex;
            std::condition_variable doneSignal;
            bool done = false;
            MainExecutor::shared().post(Job([&] {
                block();
                // Setting done under the mutex before notifying means the waiter cannot miss the
                // signal between its check and its wait.
                std::lock_guard lock(doneMutex);
                done = true;
                doneSignal.notify_all();
            }));
            std::unique_lock lock(doneMutex);
            doneSignal.wait(lock, [&] { return done; });
            return;
        }
        std::unique_lock lock(mutex);
        // Re-entry from the thread that already runs a block on this queue runs the nested block
        // directly instead of waiting on itself forever.
        if (busy && owner == std::this_thread::get_id()) {
            lock.unlock();
            block();
            return;
        }
        // Waits until no block runs, then claims the queue for this thread. The block runs outside
        // the mutex, so it can still call perform.
        freed.wait(lock, [&] { return !busy; });
        busy = true;
        owner = std::this_thread::get_id();
        lock.unlock();
        block();
        lock.lock();
        // Hands the queue back and starts a drain for anything queued meanwhile.
        release();
    }

    // Runs queued blocks one at a time on a pool thread; a waiting performAndWait may slip in
    // between two of them.
    void drain() {
        std::unique_lock lock(mutex);
        // From here this drain is running, not merely posted, so once busy drops, a later perform
        // or release may post a new one.
        scheduled = false;
        // Stops when a runAndWait caller has taken the queue; that caller's release schedules the
        // rest.
        while (!pending.empty() && !busy) {
            busy = true;
            owner = std::this_thread::get_id();
            auto block = std::move(pending.front());
            pending.pop_front();
            lock.unlock();
            block();
            // The block's captures are destroyed here, outside the mutex. Objects dying with them
            // can call back into the queue through perform, which takes this mutex.
            block = nullptr;
            lock.lock();
            busy = false;
            owner = {};
            freed.notify_all();
        }
    }

    void release() {  // mutex held
        busy = false;
        owner = {};
        scheduleIfNeeded();
        freed.notify_all();
    }

    void scheduleIfNeeded() {  // mutex held
        // Nothing is posted if nothing is queued, if a block is running (its end continues the
        // loop or calls release), or if a drain is already posted.
        if (pending.empty() || busy || scheduled) return;
        scheduled = true;
        // The job holds a shared_ptr to the queue, so the queue outlives its context until the
        // drain has run.
        ThreadPool::shared().post(Job([self = shared_from_this()] { self->drain(); }));
    }

    const bool main;
    std::mutex mutex;
    // Signalled whenever busy drops back to false.
    std::condition_variable freed;
    std::deque<std::function<void()>> pending;
    // True while one block runs, whether from a drain or from runAndWait.
    bool busy = false;
    // A drain job is posted and has not yet started.
    bool scheduled = false;
    // Thread running the current block, used for the re-entry check; default-constructed when
    // idle.
    std::thread::id owner;
};

// ---- Context -------------------------------------------------------------------------------

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type,
                                           std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : type_(type),
      coordinator_(std::move(coordinator)),
      queue_(std::make_shared<Queue>(type == ConcurrencyType::mainQueue)),
      mergePolicy_(MergePolicy::errorPolicy()) {}

// The subscription needs a weak_ptr to the context, and weak_from_this in noteChange needs shared
// ownership; both exist only once a shared_ptr owns the context.
std::shared_ptr<ManagedObjectContext> ManagedObjectContext::make(
    ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator) {
    std::shared_ptr<ManagedObjectContext> context(
        new ManagedObjectContext(type, std::move(coordinator)));
    // A weak capture, so the coordinator's signal does not keep the context alive.
    std::weak_ptr<ManagedObjectContext> weak = context;
    context->mergeSubscription_ = context->coordinator_->didSave().connect(
        [weak](const ObjectChanges& changes, const ManagedObjectContext* sender) {
            auto self = weak.lock();
            // Skips this context's own saves (save has already applied them), contexts already
            // gone, and contexts with automatic merging turned off.
            if (!self || sender == self.get() || !self->automaticallyMerges_.load()) return;
            // changes is copied into the block because the signal's reference ends with the emit.
            // The merge runs on this context's queue, not on the saving thread.
            self->perform([weak, changes] {
                auto context = weak.lock();
                if (!context) return;
                // A block on the queue has nobody to throw to.
                try {
                    context->mergeChanges(changes);
                } catch (...) {
                    reportFailure("Merging another context's save", std::current_exception());
                }
            });
        });
    return context;
}

ManagedObjectContext::~ManagedObjectContext() {
    for (auto& [id, registered] : registered_) {
        // Objects can outlive the context; clearing their back pointer stops setValue and their
        // destructor from calling into it.
        if (auto object = registered.lock()) object->context_ = nullptr;
    }
}

void ManagedObjectContext::perform(std::function<void()> block) {
    queue_->perform(std::move(block));
}

void ManagedObjectContext::runAndWait(const std::function<void()>& block) {
    queue_->runAndWait(block);
}

std::shared_ptr<const MergePolicy> ManagedObjectContext::mergePolicy() const {
    // Hands out a shared copy under the lock, so a save keeps one policy even if another thread
    // sets a new one.
    std::lock_guard lock(policyMutex_);
    return mergePolicy_;
}

void ManagedObjectContext::setMergePolicy(std::shared_ptr<const MergePolicy> policy) {
    // A null policy is ignored, so some policy is always set.
    if (!policy) return;
    std::lock_guard lock(policyMutex_);
    mergePolicy_ = std::move(policy);
}

void ManagedObjectContext::setAutomaticallyMergesChangesFromParent(bool merges) {
    // Atomic because the didSave handler reads it on whichever thread saved.
    automaticallyMerges_.store(merges);
}

namespace {

std::shared_ptr<const EntityDescription> entityNamed(const ManagedObjectModel& model,
                                                     std::string_view name) {
    // The error text names the entity only when isPlainIdentifier accepts the name.
    if (auto entity = model.entity(name)) return entity;
    throw StoreError(
        StoreError::unknownEntity,
        "The model has no entity " +
            (isPlainIdentifier(name) ? std::string(name) : std::string("of that name")));
}

template <class T>
void removeObject(std::vector<std::shared_ptr<T>>& list, const ManagedObject* object) {
    // Matches by pointer identity and removes every occurrence.
    std::erase_if(list, [&](const auto& candidate) { return candidate.get() == object; });
}

// What a save refuses before writing anything: an empty required value, and NaN, which SQLite
// would store as NULL.
void validate(const EntityDescription& entity, const std::vector<AttributeValue>& values,
              const ManagedObjectID& id) {
    // Stops at the first failing attribute, so a save with any bad value sends nothing to the
    // coordinator.
    for (std::size_t index = 0; index < entity.attributes.size(); ++index) {
        const auto& attribute = entity.attributes[index];
        const AttributeValue& value = values[index];
        if (!attribute.isOptional && isNil(value)) {
            throw StoreError(StoreError::validationMissingValue,
                             entity.name + "." + attribute.name + " is a required value (" +
                                 id.uriRepresentation() + ")");
        }
        const double* number = std::get_if<double>(&value);
        const Date* date = std::get_if<Date>(&value);
        // A Date is checked through its interval since the reference date.
        if ((number != nullptr && std::isnan(*number)) ||
            (date != nullptr && std::isnan(date->timeIntervalSinceReferenceDate()))) {
            throw StoreError(StoreError::validationWrongType,
                             entity.name + "." + attribute.name +
                                 " is not a number (NaN), which the store cannot keep (" +
                                 id.uriRepresentation() + ")");
        }
    }
}

}  // namespace

std::shared_ptr<ManagedObject> ManagedObjectContext::materialize(
    const std::shared_ptr<const EntityDescription>& entity, const ManagedObjectID& id,
    std::int64_t version, std::vector<AttributeValue> values) {
    // Builds the class registered for the entity if there is one. It sets neither context_ nor any
    // change flag; callers that keep the object enroll it.
    auto cls = ManagedObjectClass::registered(entity->name);
    std::shared_ptr<ManagedObject> object = cls ? cls->make() : std::make_shared<ManagedObject>();
    object->entity_ = entity;
    object->objectID_ = id;
    object->version_ = version;
    object->values_ = std::move(values);
    return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(std::string_view entityName) {
    auto entity = entityNamed(*coordinator_->managedObjectModel(), entityName);
    std::vector<AttributeValue> values;
    values.reserve(entity->attributes.size());
    // A new object starts from each attribute's default value, in attribute order.
    for (const auto& attribute : entity->attributes) values.push_back(attribute.defaultValue);
    // It carries a temporary ID and version 0 until a save assigns a permanent ID and version 1.
    auto object = materialize(entity, ManagedObjectID::makeTemporary(entity), 0, std::move(values));
    object->inserted_ = true;
    object->context_ = this;
    enroll(object);
    inserted_.push_back(object);
    noteChange(object);
    return object;
}

void ManagedObjectContext::markUpdated(ManagedObject& object) {
    // An object that is already pending (inserted, or already in updated_) and already waiting to
    // be announced needs nothing more.
    if ((object.inserted_ || object.pendingUpdate_) && object.noticed_) return;
    auto found = registered_.find(object.objectID_);
    // Objects this context does not hold, or whose owners have let go, are not tracked; locking
    // the weak entry gives the shared_ptr the lists need.
    if (found == registered_.end()) return;
    auto shared = found->second.lock();
    if (!shared) return;
    // The first change since the last save or rollback puts a fetched object in updated_;
    // pendingUpdate_ keeps it from being added twice.
    if (!object.inserted_ && !object.pendingUpdate_) {
        object.pendingUpdate_ = true;
        updated_.push_back(shared);
    }
    // An edit made after the last announcement already ran notes the object again.
    noteChange(shared);
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    // Rejects null, detached objects and objects of another context.
    if (!object || object->context_ != this) {
        throw StoreError(StoreError::objectNotFound,
                         "The object to delete is not registered in this context");
    }
    // An unsaved insert is simply dropped. forget clears its context_, so the queued announcement
    // reports it as deleted.
    if (object->inserted_) {
        noteChange(object);
        removeObject(inserted_, object.get());
        forget(object->objectID_);
        return;
    }
    // Deleting the same object again does nothing.
    if (object->deleted_) return;
    object->deleted_ = true;
    // The object stays registered, and stays in updated_ if it is there; the save sends it as a
    // delete.
    deleted_.push_back(object);
    noteChange(object);
}

void ManagedObjectContext::forget(const ManagedObjectID& id) {
    auto found = registered_.find(id);
    // Unknown IDs are ignored. noted_ is left alone, so a pending announcement still reports the
    // object, now as deleted.
    if (found == registered_.end()) return;
    auto object = found->second.lock();
    registered_.erase(found);
    if (!object) return;
    object->context_ = nullptr;
    removeObject(inserted_, object.get());
    removeObject(updated_, object.get());
    removeObject(deleted_, object.get());
}

void ManagedObjectContext::enroll(const std::shared_ptr<ManagedObject>& object) {
    // Replaces any entry with the same ID. largestRegistry_ is the peak size used by unregister to
    // decide on trimming.
    registered_.insert_or_assign(object->objectID_, object);
    largestRegistry_ = std::max(largestRegistry_, registered_.size());
}

void ManagedObjectContext::unregister(const ManagedObject& object) {
    auto found = registered_.find(object.objectID_);
    // A live entry belongs to another object that now holds this ID, so it stays.
    if (found == registered_.end() || !found->second.expired()) return;
    registered_.erase(found);
    // After a large result is let go of, its buckets go too.
    if (registered_.bucket_count() > 1024 && registered_.size() * 8 < registered_.bucket_count()) {
        registered_.rehash(0);
    }
    // And once nearly all of a large registry is gone, the heap hands its free pages back to
    // the system (glibc keeps them otherwise, below any block still in use above them). That
    // waits for the next turn of the queue, when whoever let go of the objects has also let go
    // of what held them. Smaller releases stay with the allocator: pages handed back cost a
    // fault each when the next objects are made.
    constexpr std::size_t largeRegistry = 262144;
    // Example: after a peak of 300000, the trim comes once 292 or fewer remain (293 × 1024 exceeds
    // 300000). Resetting the peak prevents a repeat until the registry grows large again.
    if (largestRegistry_ >= largeRegistry && registered_.size() * 1024 < largestRegistry_) {
        largestRegistry_ = registered_.size();
        perform([] { malloc_trim(0); });
    }
}

std::shared_ptr<ManagedObject> ManagedObjectContext::registeredObject(
    const ManagedObjectID& id) const {
    auto found = registered_.find(id);
    // Null for unknown IDs and for expired entries.
    return found == registered_.end() ? nullptr : found->second.lock();
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::select(
    const FetchRequest& request, bool sorted) {
    auto entity = entityNamed(*coordinator_->managedObjectModel(), request.entityName);
    // Built first, so a sort key it rejects fails before any rows are read.
    const FetchOrder order(*entity, request);
    std::shared_ptr<const std::string> storeIdentifier;
    auto rows = coordinator_->fetchRows(entity, &storeIdentifier);
    std::vector<std::shared_ptr<ManagedObject>> objects;
    objects.reserve(rows.size());
    for (auto& row : rows) {
        // Built from the entity, the store identifier that fetchRows filled in, and the row key;
        // equal IDs find the object already registered.
        ManagedObjectID id(entity, storeIdentifier, row.key);
        auto found = registered_.find(id);
        if (found != registered_.end()) {
            // A registered object keeps its in-memory values, unsaved edits included, and is left
            // out if this context has deleted it. An expired entry falls through, and enroll
            // replaces it with a fresh object.
            if (auto object = found->second.lock()) {
                if (!object->deleted_) objects.push_back(std::move(object));
                continue;
            }
        }
        auto object = materialize(entity, id, row.version, std::move(row.values));
        object->context_ = this;
        enroll(object);
        objects.push_back(std::move(object));
    }
    // Frees the row buffer, whose values have been moved out, before filtering and sorting.
    rows = {};
    for (const auto& object : inserted_) {
        // Entities are compared by pointer, so only inserts of this same description are added.
        if (object->entity_ == entity) objects.push_back(object);
    }
    if (request.predicate) {
        // The predicate sees in-memory values, so unsaved edits and inserts count.
        std::erase_if(objects, [&](const auto& object) { return !request.predicate(*object); });
    }
    // The rows come in the order of their keys and new objects after them: sorting by the whole
    // order moves only what the sort descriptors move.
    if (sorted && order.sorts()) std::sort(objects.begin(), objects.end(), order);
    return objects;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::fetch(
    const FetchRequest& request) {
    return select(request, true);
}

std::vector<ManagedObjectID> ManagedObjectContext::fetchObjectIDs(const FetchRequest& request) {
    std::vector<ManagedObjectID> ids;
    // Goes through select, so every returned row is also built and registered.
    for (const auto& object : select(request, true)) ids.push_back(object->objectID_);
    return ids;
}

std::size_t ManagedObjectContext::count(const FetchRequest& request) {
    // A predicate needs built objects to test; the order does not matter for a count, so nothing
    // is sorted.
    if (request.predicate) return select(request, false).size();
    auto entity = entityNamed(*coordinator_->managedObjectModel(), request.entityName);
    // A sort key the entity lacks fails a count as it fails a fetch.
    [[maybe_unused]] const FetchOrder checked(*entity, request);
    std::vector<ManagedObjectID> deleted;
    for (const auto& object : deleted_) {
        if (object->entity_ == entity) deleted.push_back(object->objectID_);
    }
    const auto inserted =
        std::count_if(inserted_.begin(), inserted_.end(),
                      [&](const auto& object) { return object->entity_ == entity; });
    // The coordinator counts the stored rows, given the IDs deleted here; this context's unsaved
    // inserts of the entity are added on top.
    return coordinator_->countRows(*entity, deleted) + static_cast<std::size_t>(inserted);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::existingObject(const ManagedObjectID& id) {
    if (auto object = registeredObject(id)) return object;
    const auto& model = *coordinator_->managedObjectModel();
    // The ID's entity must be the very description this model holds under that name; otherwise no
    // row is read.
    const bool ownEntity = id.entity() && model.entity(id.entityName()) == id.entity();
    std::optional<PersistentStoreCoordinator::Row> row;
    if (ownEntity) row = coordinator_->fetchRow(id);
    // A missing row and an entity from another model both end in objectNotFound.
    if (!row) {
        throw StoreError(StoreError::objectNotFound,
                         "No object with ID " + id.uriRepresentation() + " exists");
    }
    auto object = materialize(id.entity(), id, row->version, std::move(row->values));
    object->context_ = this;
    enroll(object);
    return object;
}

bool ManagedObjectContext::hasChanges() const {
    return !inserted_.empty() || !deleted_.empty() || !updated_.empty();
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::updatedObjects() const {
    std::vector<std::shared_ptr<ManagedObject>> objects;
    for (const auto& object : updated_) {
        // Deleted objects that were also edited are reported only through deleted_.
        if (!object->deleted_) objects.push_back(object);
    }
    return objects;
}

void ManagedObjectContext::save() {
    // Without changes there is no validation, no coordinator call and no signal.
    if (!hasChanges()) return;
    for (const auto& object : inserted_) {
        validate(*object->entity_, object->values_, object->objectID_);
    }
    for (const auto& object : updated_) {
        // Only objects that are not deleted and still hold a snapshot are validated here and sent
        // as updates below.
        if (!object->deleted_ && object->committed_) {
            validate(*object->entity_, object->values_, object->objectID_);
        }
    }
    using InsertChange = PersistentStoreCoordinator::InsertChange;
    using UpdateChange = PersistentStoreCoordinator::UpdateChange;
    std::vector<InsertChange> inserts;
    inserts.reserve(inserted_.size());
    for (const auto& object : inserted_) {
        InsertChange insert;
        insert.entity = object->entity_;
        // The coordinator gets a pointer into the object's values, not a copy; inserting and
        // changed keep the objects alive through the call.
        insert.values = &object->values_;
        insert.temporaryID = object->objectID_;
        inserts.push_back(std::move(insert));
    }
    // changed runs parallel to updates, index by index: updates first, then deletes. The loops
    // after the save rely on this.
    std::vector<std::shared_ptr<ManagedObject>> changed;
    std::vector<UpdateChange> updates;
    for (const auto& object : updated_) {
        if (object->deleted_ || !object->committed_) continue;
        changed.push_back(object);
        UpdateChange update;
        update.id = object->objectID_;
        update.version = object->version_;
        update.values = &object->values_;
        // cached is the snapshot from before this context's edits.
        update.cached = object->committed_.get();
        updates.push_back(std::move(update));
    }
    for (const auto& object : deleted_) {
        changed.push_back(object);
        UpdateChange update;
        update.id = object->objectID_;
        update.version = object->version_;
        update.deleted = true;
        update.values = &object->values_;
        // A deleted object that was never edited has no snapshot, so its current values stand in.
        update.cached = object->committed_ ? object->committed_.get() : &object->values_;
        updates.push_back(std::move(update));
    }
    // The new objects are held here until the end, whatever the save drops from the context;
    // those not saved go back.
    std::vector<std::shared_ptr<ManagedObject>> inserting = std::exchange(inserted_, {});
    std::exception_ptr failure;
    try {
        // The coordinator marks each change it committed and may fill in an assigned ID, a
        // resolution, final values and a final version.
        coordinator_->save(inserts, updates, *mergePolicy());
    } catch (...) {
        failure = std::current_exception();
    }
    const bool anyCommitted =
        std::any_of(inserts.begin(), inserts.end(), [](const auto& c) { return c.committed; }) ||
        std::any_of(updates.begin(), updates.end(), [](const auto& c) { return c.committed; });
    // Nothing was committed. Restoring inserted_ leaves the context as it was before, since
    // updated_ and deleted_ were not touched.
    if (failure && !anyCommitted) {
        inserted_ = std::move(inserting);
        std::rethrow_exception(failure);
    }

    // Committed: the objects take on what the stores now hold. `saved` is what the stores
    // changed; `seen` also has what this context changed by giving up values of its own. When a
    // store failed, its changes stay as they were.
    ObjectChanges saved;
    ObjectChanges seen;
    std::vector<ManagedObjectID> unsaved;
    // The object now matches the store: no pending flags and no snapshot.
    auto settle = [](ManagedObject& object) {
        object.noticed_ = false;  // the save announces it
        object.pendingUpdate_ = false;
        object.committed_.reset();
    };
    for (std::size_t index = 0; index < inserts.size(); ++index) {
        const auto& object = inserting[index];
        // Under a partial failure, an uncommitted insert stays inserted with its temporary ID.
        if (failure && !inserts[index].committed) {
            unsaved.push_back(object->objectID_);
            inserted_.push_back(object);
            continue;
        }
        // The registry is re-keyed from the temporary ID to the permanent ID.
        registered_.erase(object->objectID_);
        object->objectID_ = inserts[index].assignedID;
        object->version_ = 1;
        object->inserted_ = false;
        enroll(object);
        settle(*object);
        saved.inserted.push_back(object->objectID_);
    }
    using Resolution = MergeConflict::Resolution;
    for (std::size_t index = 0; index < updates.size(); ++index) {
        auto& update = updates[index];
        const auto& object = changed[index];
        if (failure && !update.committed) {
            unsaved.push_back(update.id);
            continue;
        }
        settle(*object);
        // The object leaves the context. Only a written delete goes into saved; a drop goes only
        // into seen.
        if (update.resolution == Resolution::drop ||
            (update.deleted && update.resolution == Resolution::write)) {
            if (update.resolution == Resolution::write) saved.deleted.push_back(update.id);
            seen.deleted.push_back(update.id);
            object->deleted_ = false;
            forget(update.id);
            continue;
        }
        // Otherwise the object takes the values and version the coordinator ended with, and a
        // delete that was not written leaves it alive.
        object->values_ = std::move(update.finalValues);
        object->version_ = update.finalVersion;
        object->deleted_ = false;
        if (update.resolution == Resolution::write) saved.updated.push_back(update.id);
        seen.updated.push_back(update.id);
    }
    if (!failure) {
        // On full success every listed object is settled and the lists are emptied, including
        // updates that were deleted or had no snapshot.
        for (const auto& object : updated_) settle(*object);
        updated_.clear();
        deleted_.clear();
    } else {
        // On partial failure the lists keep only objects whose changes were not committed;
        // committed ones were settled or un-deleted above.
        std::erase_if(updated_, [](const auto& object) { return !object->pendingUpdate_; });
        std::erase_if(deleted_, [](const auto& object) { return !object->deleted_; });
    }
    // Objects settled by this save leave noted_, because this save announces them; objects still
    // noticed wait for the queued announcement.
    std::erase_if(noted_, [](const auto& object) { return !object->noticed_; });
    // Also runs on partial failure, since some stores did commit.
    announce(saved, seen);

    if (failure) {
        std::string list;
        // Example: 13 unsaved IDs list ten URIs, followed by " and 3 more".
        for (std::size_t index = 0; index < unsaved.size() && index < 10; ++index) {
            list += (index == 0 ? "" : ", ") + unsaved[index].uriRepresentation();
        }
        if (unsaved.size() > 10) list += " and " + std::to_string(unsaved.size() - 10) + " more";
        throw StoreError(
            StoreError::storeSaveFailed,
            describe(failure) +
                "; the changes to the other stores were saved, these were not: " + list);
    }
}

void ManagedObjectContext::announce(const ObjectChanges& saved, ObjectChanges& seen) {
    // The stores have committed: an observer that throws is reported, and the others are still
    // told.
    auto tell = [](const char* what, const auto& emit) {
        try {
            emit();
        } catch (...) {
            reportFailure(what, std::current_exception());
        }
    };
    // Order: this context's didSave first, then its change observers, then the coordinator's
    // didSave, which other contexts merge from.
    tell("An observer of a context's save", [&] { didSave_.emit(saved); });
    // What changed in the context is what the stores changed, unless the context gave up values
    // of its own to the stores' (then `seen` lists every updated and deleted object).
    const bool gaveUp =
        seen.updated.size() != saved.updated.size() || seen.deleted.size() != saved.deleted.size();
    if (gaveUp) seen.inserted = saved.inserted;
    tell("An observer of a context's changes",
         [&] { objectsDidChange_.emit(gaveUp ? seen : saved); });
    tell("An observer of the coordinator's saves",
         [&] { coordinator_->didSave().emit(saved, this); });
}

void ManagedObjectContext::noteChange(const std::shared_ptr<ManagedObject>& object) {
    // Each object is noted once per announcement, and at most one announcement block is queued at
    // a time.
    if (object->noticed_) return;
    object->noticed_ = true;
    noted_.push_back(object);
    if (announcementScheduled_) return;
    announcementScheduled_ = true;
    // Queued through perform, so it runs after the current block; the weak capture lets the
    // context die first.
    perform([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->announceNotedChanges();
    });
}

void ManagedObjectContext::announceNotedChanges() {
    // Cleared first, so changes made by observers start a new round.
    announcementScheduled_ = false;
    const auto objects = std::exchange(noted_, {});
    ObjectChanges changes;
    for (const auto& object : objects) {
        object->noticed_ = false;
        // Example: an object inserted and then deleted before the announcement has had its
        // context_ cleared by forget, so it is reported as deleted.
        if (object->context_ != this || object->deleted_) {
            changes.deleted.push_back(object->objectID_);
        } else if (object->inserted_) {
            changes.inserted.push_back(object->objectID_);
        } else {
            changes.updated.push_back(object->objectID_);
        }
    }
    // Nothing is emitted when every noted object left the list through a save or reset.
    if (changes.empty()) return;
    try {
        objectsDidChange_.emit(changes);
    } catch (...) {
        reportFailure("An observer of a context's changes", std::current_exception());
    }
}

void ManagedObjectContext::rollback() {
    for (const auto& list : {inserted_, updated_, deleted_}) {
        // Every pending object is noted first, so observers hear about each one that is reverted.
        for (const auto& object : list) noteChange(object);
    }
    // Iterates over a copy because forget removes each object from inserted_.
    for (const auto& object : std::vector(inserted_)) forget(object->objectID_);
    for (const auto& object : updated_) {
        // Edited objects get back their values from before the edit; objects without a snapshot
        // keep theirs.
        if (object->committed_) object->values_ = std::move(*object->committed_);
        object->committed_.reset();
        object->pendingUpdate_ = false;
    }
    // Deleted objects come back. They were never unregistered, so they stay in this context.
    for (const auto& object : deleted_) object->deleted_ = false;
    updated_.clear();
    deleted_.clear();
}

void ManagedObjectContext::reset() {
    for (auto& [id, registered] : registered_) {
        // Every object is detached, so objects held elsewhere stop reporting to this context, and
        // their destructors skip unregister.
        if (auto object = registered.lock()) object->context_ = nullptr;
    }
    // A still-queued announcement finds noted_ empty and emits nothing.
    for (const auto& object : noted_) object->noticed_ = false;
    // The lists let go of their objects only once the registry no longer refers to them.
    auto lists = std::make_tuple(std::exchange(inserted_, {}), std::exchange(updated_, {}),
                                 std::exchange(deleted_, {}), std::exchange(noted_, {}));
    registered_.clear();
}

void ManagedObjectContext::mergeChanges(const ObjectChanges& changes) {
    std::exception_ptr failure;
    // Deletions go first, so an ID listed as both deleted and updated is no longer registered and
    // is skipped below.
    for (const auto& id : changes.deleted) forget(id);
    for (const auto& id : changes.updated) {
        // Only objects registered here are reloaded.
        auto object = registeredObject(id);
        if (!object) continue;
        std::optional<PersistentStoreCoordinator::Row> row;
        try {
            row = coordinator_->fetchRow(id);
        } catch (...) {
            // The first failure is kept and rethrown after the other updates and the observers
            // have run.
            if (!failure) failure = std::current_exception();
            continue;
        }
        // A row that no longer exists removes the object from the context.
        if (!row) {
            forget(id);
            continue;
        }
        if (object->committed_) {
            // Attributes changed here keep their unsaved values; the rest take the stored ones.
            for (std::size_t index = 0; index < object->values_.size(); ++index) {
                // Example: snapshot {1, "a"}, values {1, "b"}, stored row {2, "c"} give values {2,
                // "b"}. The snapshot becomes {2, "c"}, so "b" still counts as an edit.
                if (object->values_[index] == (*object->committed_)[index]) {
                    object->values_[index] = row->values[index];
                }
            }
            *object->committed_ = std::move(row->values);
        } else {
            object->values_ = std::move(row->values);
        }
        object->version_ = row->version;
    }
    try {
        // Observers get the incoming changes as given, including IDs not registered here.
        objectsDidChange_.emit(changes);
    } catch (...) {
        reportFailure("An observer of a context's changes", std::current_exception());
    }
    if (failure) std::rethrow_exception(failure);
}

void ManagedObjectContext::mergeChangesFromRemoteContextSave(
    const ObjectChanges& changes,
    const std::vector<std::shared_ptr<ManagedObjectContext>>& contexts) {
    for (const auto& context : contexts) {
        // Null entries are skipped; each context merges on its own queue through performAndWait,
        // in list order.
        if (context) context->performAndWait([&] { context->mergeChanges(changes); });
    }
}

BatchDeleteResult ManagedObjectContext::execute(const BatchDeleteRequest& request) {
    const FetchRequest& fetch = request.fetchRequest;
    auto entity = entityNamed(*coordinator_->managedObjectModel(), fetch.entityName);
    std::shared_ptr<const std::string> storeIdentifier;
    auto rows = coordinator_->fetchRows(entity, &storeIdentifier);
    std::vector<std::int64_t> keys;
    for (auto& row : rows) {
        if (fetch.predicate) {
            // With a predicate, each row becomes a probe object that is never registered and is
            // dropped after the test.
            auto probe = materialize(entity, ManagedObjectID(entity, storeIdentifier, row.key),
                                     row.version, std::move(row.values));
            if (!fetch.predicate(*probe)) continue;
        }
        keys.push_back(row.key);
    }
    // Rows are deleted in the stores directly; objects this context already holds are left as they
    // are.
    auto deleted = coordinator_->deleteRows(*entity, keys);
    BatchDeleteResult result;
    result.resultType = request.resultType;
    // Other result types set neither the IDs nor the count.
    if (request.resultType == BatchDeleteResultType::objectIDs) {
        std::vector<ManagedObjectID> ids;
        // IDs are built from the keys deleteRows returned, not from the keys asked for.
        for (std::int64_t key : deleted) ids.emplace_back(entity, storeIdentifier, key);
        result.objectIDs = std::move(ids);
    } else if (request.resultType == BatchDeleteResultType::count) {
        result.count = static_cast<std::int64_t>(deleted.size());
    }
    return result;
}

}  // namespace platform
