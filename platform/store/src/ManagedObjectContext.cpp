#include "platform/store/ManagedObjectContext.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <typeindex>

#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/ThreadPool.h"

namespace platform {

// ---- ManagedObject -------------------------------------------------------------------------

namespace {

std::size_t indexOf(const EntityDescription& entity, std::string_view attribute) {
    if (auto index = entity.attributeIndex(attribute)) return *index;
    throw StoreError(StoreError::unknownEntity,
                     "Entity " + entity.name + " has no attribute " +
                         (isPlainIdentifier(attribute) ? std::string(attribute) : "of that name"));
}

}  // namespace

const AttributeValue& ManagedObject::value(std::string_view attribute) const {
    return values_[indexOf(*entity_, attribute)];
}

void ManagedObject::setValue(std::string_view attribute, AttributeValue value) {
    const std::size_t index = indexOf(*entity_, attribute);
    const AttributeDescription& description = entity_->attributes[index];
    if (!valueFitsType(value, description.type)) {
        throw StoreError(StoreError::validationWrongType,
                         "A value of another type or out of range for " + entity_->name + "." +
                             description.name + " (" +
                             std::string(attributeTypeName(description.type)) + ")");
    }
    if (!inserted_ && committed_ == nullptr) {
        committed_ = std::make_unique<std::vector<AttributeValue>>(values_);
    }
    values_[index] = std::move(value);
    if (context_ != nullptr) context_->markUpdated(*this);
}

std::vector<std::string> ManagedObject::changedAttributes() const {
    std::vector<std::string> names;
    for (std::size_t index = 0; index < values_.size(); ++index) {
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
    std::mutex mutex;
    std::map<std::string, ManagedObjectClass, std::less<>> byEntity;
};

ClassRegistry& classRegistry() {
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
    registry.byEntity.insert_or_assign(std::move(entityName), cls);
    return cls;
}

std::optional<ManagedObjectClass> ManagedObjectClass::registered(std::string_view entityName) {
    auto& registry = classRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.byEntity.find(entityName);
    if (found == registry.byEntity.end()) return std::nullopt;
    return found->second;
}

// ---- Queue ---------------------------------------------------------------------------------

struct ManagedObjectContext::Queue : std::enable_shared_from_this<Queue> {
    explicit Queue(bool main) : main(main) {}

    void perform(std::function<void()> block) {
        if (main) {
            MainExecutor::shared().post(Job(std::move(block)));
            return;
        }
        std::lock_guard lock(mutex);
        pending.push_back(std::move(block));
        scheduleIfNeeded();
    }

    void runAndWait(const std::function<void()>& block) {
        if (main) {
            if (MainExecutor::isMainThread()) {
                block();
                return;
            }
            std::mutex doneMutex;
            std::condition_variable doneSignal;
            bool done = false;
            MainExecutor::shared().post(Job([&] {
                block();
                std::lock_guard lock(doneMutex);
                done = true;
                doneSignal.notify_all();
            }));
            std::unique_lock lock(doneMutex);
            doneSignal.wait(lock, [&] { return done; });
            return;
        }
        std::unique_lock lock(mutex);
        if (busy && owner == std::this_thread::get_id()) {
            lock.unlock();
            block();
            return;
        }
        freed.wait(lock, [&] { return !busy; });
        busy = true;
        owner = std::this_thread::get_id();
        lock.unlock();
        block();
        lock.lock();
        release();
    }

    // Runs queued blocks one at a time on a pool thread; a waiting performAndWait may slip in
    // between two of them.
    void drain() {
        std::unique_lock lock(mutex);
        scheduled = false;
        while (!pending.empty() && !busy) {
            busy = true;
            owner = std::this_thread::get_id();
            auto block = std::move(pending.front());
            pending.pop_front();
            lock.unlock();
            block();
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
        if (pending.empty() || busy || scheduled) return;
        scheduled = true;
        ThreadPool::shared().post(Job([self = shared_from_this()] { self->drain(); }));
    }

    const bool main;
    std::mutex mutex;
    std::condition_variable freed;
    std::deque<std::function<void()>> pending;
    bool busy = false;
    bool scheduled = false;
    std::thread::id owner;
};

// ---- Context -------------------------------------------------------------------------------

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type,
                                           std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : type_(type),
      coordinator_(std::move(coordinator)),
      queue_(std::make_shared<Queue>(type == ConcurrencyType::mainQueue)),
      mergePolicy_(MergePolicy::errorPolicy()) {}

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::make(
    ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator) {
    std::shared_ptr<ManagedObjectContext> context(
        new ManagedObjectContext(type, std::move(coordinator)));
    std::weak_ptr<ManagedObjectContext> weak = context;
    context->mergeSubscription_ = context->coordinator_->didSave().connect(
        [weak](const ObjectChanges& changes, const ManagedObjectContext* sender) {
            auto self = weak.lock();
            if (!self || sender == self.get() || !self->automaticallyMerges_.load()) return;
            self->perform([weak, changes] {
                if (auto context = weak.lock()) context->mergeChanges(changes);
            });
        });
    return context;
}

ManagedObjectContext::~ManagedObjectContext() {
    for (auto& [id, object] : registered_) object->context_ = nullptr;
}

void ManagedObjectContext::perform(std::function<void()> block) {
    queue_->perform(std::move(block));
}

void ManagedObjectContext::runAndWait(const std::function<void()>& block) {
    queue_->runAndWait(block);
}

std::shared_ptr<const MergePolicy> ManagedObjectContext::mergePolicy() const {
    std::lock_guard lock(policyMutex_);
    return mergePolicy_;
}

void ManagedObjectContext::setMergePolicy(std::shared_ptr<const MergePolicy> policy) {
    if (!policy) return;
    std::lock_guard lock(policyMutex_);
    mergePolicy_ = std::move(policy);
}

void ManagedObjectContext::setAutomaticallyMergesChangesFromParent(bool merges) {
    automaticallyMerges_.store(merges);
}

namespace {

std::shared_ptr<const EntityDescription> entityNamed(const ManagedObjectModel& model,
                                                     std::string_view name) {
    if (auto entity = model.entity(name)) return entity;
    throw StoreError(
        StoreError::unknownEntity,
        "The model has no entity " +
            (isPlainIdentifier(name) ? std::string(name) : std::string("of that name")));
}

template <class T>
void removeObject(std::vector<std::shared_ptr<T>>& list, const ManagedObject* object) {
    std::erase_if(list, [&](const auto& candidate) { return candidate.get() == object; });
}

}  // namespace

std::shared_ptr<ManagedObject> ManagedObjectContext::materialize(
    const std::shared_ptr<const EntityDescription>& entity, const ManagedObjectID& id,
    std::int64_t version, std::vector<AttributeValue> values) {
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
    for (const auto& attribute : entity->attributes) values.push_back(attribute.defaultValue);
    auto object = materialize(entity, ManagedObjectID::makeTemporary(entity), 0, std::move(values));
    object->inserted_ = true;
    object->context_ = this;
    registered_.emplace(object->objectID_, object);
    inserted_.push_back(object);
    return object;
}

void ManagedObjectContext::markUpdated(ManagedObject& object) {
    if (object.inserted_ || object.pendingUpdate_) return;
    object.pendingUpdate_ = true;
    if (auto found = registered_.find(object.objectID_); found != registered_.end()) {
        updated_.push_back(found->second);
    }
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    if (!object || object->context_ != this) {
        throw StoreError(StoreError::objectNotFound,
                         "The object to delete is not registered in this context");
    }
    if (object->inserted_) {
        removeObject(inserted_, object.get());
        forget(object->objectID_);
        return;
    }
    if (object->deleted_) return;
    object->deleted_ = true;
    deleted_.push_back(object);
}

void ManagedObjectContext::forget(const ManagedObjectID& id) {
    auto found = registered_.find(id);
    if (found == registered_.end()) return;
    ManagedObject* object = found->second.get();
    object->context_ = nullptr;
    removeObject(inserted_, object);
    removeObject(updated_, object);
    removeObject(deleted_, object);
    registered_.erase(found);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::registeredObject(
    const ManagedObjectID& id) const {
    auto found = registered_.find(id);
    return found == registered_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::select(
    const FetchRequest& request) {
    auto entity = entityNamed(*coordinator_->managedObjectModel(), request.entityName);
    std::vector<std::pair<std::size_t, bool>> sortKeys;
    for (const auto& descriptor : request.sortDescriptors.value_or(std::vector<SortDescriptor>{})) {
        sortKeys.emplace_back(indexOf(*entity, descriptor.key), descriptor.ascending);
    }
    std::shared_ptr<const std::string> storeIdentifier;
    auto rows = coordinator_->fetchRows(entity, &storeIdentifier);
    std::vector<std::shared_ptr<ManagedObject>> objects;
    objects.reserve(rows.size());
    for (auto& row : rows) {
        ManagedObjectID id(entity, storeIdentifier, row.key);
        if (auto found = registered_.find(id); found != registered_.end()) {
            if (!found->second->deleted_) objects.push_back(found->second);
            continue;
        }
        auto object = materialize(entity, id, row.version, std::move(row.values));
        object->context_ = this;
        registered_.emplace(std::move(id), object);
        objects.push_back(std::move(object));
    }
    for (const auto& object : inserted_) {
        if (object->entity_ == entity) objects.push_back(object);
    }
    if (request.predicate) {
        std::erase_if(objects, [&](const auto& object) { return !request.predicate(*object); });
    }
    if (!sortKeys.empty()) {
        std::stable_sort(objects.begin(), objects.end(), [&](const auto& a, const auto& b) {
            for (const auto& [index, ascending] : sortKeys) {
                auto order = compareAttributeValues(a->values_[index], b->values_[index]);
                if (order != 0) return ascending ? order < 0 : order > 0;
            }
            return false;
        });
    }
    return objects;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::fetch(
    const FetchRequest& request) {
    return select(request);
}

std::vector<ManagedObjectID> ManagedObjectContext::fetchObjectIDs(const FetchRequest& request) {
    std::vector<ManagedObjectID> ids;
    for (const auto& object : select(request)) ids.push_back(object->objectID_);
    return ids;
}

std::size_t ManagedObjectContext::count(const FetchRequest& request) {
    return select(request).size();
}

std::shared_ptr<ManagedObject> ManagedObjectContext::existingObject(const ManagedObjectID& id) {
    if (auto object = registeredObject(id)) return object;
    const auto& model = *coordinator_->managedObjectModel();
    const bool ownEntity = id.entity() && model.entity(id.entityName()) == id.entity();
    std::optional<PersistentStoreCoordinator::Row> row;
    if (ownEntity) row = coordinator_->fetchRow(id);
    if (!row) {
        throw StoreError(StoreError::objectNotFound,
                         "No object with ID " + id.uriRepresentation() + " exists");
    }
    auto object = materialize(id.entity(), id, row->version, std::move(row->values));
    object->context_ = this;
    registered_.emplace(id, object);
    return object;
}

bool ManagedObjectContext::hasChanges() const {
    return !inserted_.empty() || !deleted_.empty() || !updated_.empty();
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::updatedObjects() const {
    std::vector<std::shared_ptr<ManagedObject>> objects;
    for (const auto& object : updated_) {
        if (!object->deleted_) objects.push_back(object);
    }
    return objects;
}

void ManagedObjectContext::save() {
    if (!hasChanges()) return;
    auto checkRequired = [](const ManagedObject& object) {
        for (std::size_t index = 0; index < object.values_.size(); ++index) {
            const auto& attribute = object.entity_->attributes[index];
            if (!attribute.isOptional && isNil(object.values_[index])) {
                throw StoreError(StoreError::validationMissingValue,
                                 object.entity_->name + "." + attribute.name +
                                     " is a required value (" +
                                     object.objectID_.uriRepresentation() + ")");
            }
        }
    };
    using InsertChange = PersistentStoreCoordinator::InsertChange;
    using UpdateChange = PersistentStoreCoordinator::UpdateChange;
    std::vector<InsertChange> inserts;
    inserts.reserve(inserted_.size());
    for (const auto& object : inserted_) {
        checkRequired(*object);
        inserts.push_back(InsertChange{object->entity_, &object->values_, {}});
    }
    std::vector<std::shared_ptr<ManagedObject>> changed;
    std::vector<UpdateChange> updates;
    for (const auto& object : updated_) {
        if (object->deleted_ || !object->committed_) continue;
        checkRequired(*object);
        changed.push_back(object);
        UpdateChange update;
        update.id = object->objectID_;
        update.version = object->version_;
        update.values = &object->values_;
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
        update.cached = object->committed_ ? object->committed_.get() : &object->values_;
        updates.push_back(std::move(update));
    }
    coordinator_->save(inserts, updates, *mergePolicy());

    // Committed: the objects take on what the store now holds.
    ObjectChanges changes;
    for (std::size_t index = 0; index < inserts.size(); ++index) {
        const auto& object = inserted_[index];
        registered_.erase(object->objectID_);
        object->objectID_ = inserts[index].assignedID;
        object->version_ = 1;
        object->inserted_ = false;
        registered_.emplace(object->objectID_, object);
        changes.inserted.push_back(object->objectID_);
    }
    inserted_.clear();
    for (std::size_t index = 0; index < updates.size(); ++index) {
        auto& update = updates[index];
        const auto& object = changed[index];
        using Resolution = MergeConflict::Resolution;
        if (update.resolution == Resolution::drop ||
            (update.deleted && update.resolution == Resolution::write)) {
            if (update.resolution == Resolution::write) changes.deleted.push_back(update.id);
            object->deleted_ = false;
            object->pendingUpdate_ = false;
            object->committed_.reset();
            forget(update.id);
            continue;
        }
        object->values_ = std::move(update.finalValues);
        object->version_ = update.finalVersion;
        object->committed_.reset();
        object->deleted_ = false;
        object->pendingUpdate_ = false;
        if (update.resolution == Resolution::write) changes.updated.push_back(update.id);
    }
    for (const auto& object : updated_) {
        object->pendingUpdate_ = false;
        object->committed_.reset();
    }
    updated_.clear();
    deleted_.clear();
    didSave_.emit(changes);
    objectsDidChange_.emit(changes);
    coordinator_->didSave().emit(changes, this);
}

void ManagedObjectContext::rollback() {
    for (const auto& object : std::vector(inserted_)) forget(object->objectID_);
    for (const auto& object : updated_) {
        if (object->committed_) object->values_ = std::move(*object->committed_);
        object->committed_.reset();
        object->pendingUpdate_ = false;
    }
    for (const auto& object : deleted_) object->deleted_ = false;
    updated_.clear();
    deleted_.clear();
}

void ManagedObjectContext::reset() {
    for (auto& [id, object] : registered_) object->context_ = nullptr;
    registered_.clear();
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
}

void ManagedObjectContext::mergeChanges(const ObjectChanges& changes) {
    for (const auto& id : changes.deleted) forget(id);
    for (const auto& id : changes.updated) {
        auto object = registeredObject(id);
        if (!object) continue;
        auto row = coordinator_->fetchRow(id);
        if (!row) {
            forget(id);
            continue;
        }
        if (object->committed_) {
            // Attributes changed here keep their unsaved values; the rest take the stored ones.
            for (std::size_t index = 0; index < object->values_.size(); ++index) {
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
    objectsDidChange_.emit(changes);
}

void ManagedObjectContext::mergeChangesFromRemoteContextSave(
    const ObjectChanges& changes,
    const std::vector<std::shared_ptr<ManagedObjectContext>>& contexts) {
    for (const auto& context : contexts) {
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
            auto probe = materialize(entity, ManagedObjectID(entity, storeIdentifier, row.key),
                                     row.version, std::move(row.values));
            if (!fetch.predicate(*probe)) continue;
        }
        keys.push_back(row.key);
    }
    auto deleted = coordinator_->deleteRows(*entity, keys);
    BatchDeleteResult result;
    result.resultType = request.resultType;
    if (request.resultType == BatchDeleteResultType::objectIDs) {
        std::vector<ManagedObjectID> ids;
        for (std::int64_t key : deleted) ids.emplace_back(entity, storeIdentifier, key);
        result.objectIDs = std::move(ids);
    } else if (request.resultType == BatchDeleteResultType::count) {
        result.count = static_cast<std::int64_t>(deleted.size());
    }
    return result;
}

}  // namespace platform
