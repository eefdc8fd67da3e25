#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectID.h"

namespace platform {

struct SortDescriptor {
    std::string key;  // an attribute name
    bool ascending = true;
    friend bool operator==(const SortDescriptor&, const SortDescriptor&) = default;
};

enum class FetchResultType : std::uint64_t { managedObject = 0, managedObjectID = 1 };

// What to fetch: the objects of one entity that pass the predicate, in the order of the sort
// descriptors (ties keep the order of primary keys, new objects last).
class FetchRequest {
public:
    using Predicate = std::function<bool(const ManagedObject&)>;

    FetchRequest() = default;
    explicit FetchRequest(std::string entityName) : entityName(std::move(entityName)) {}
    // The request of a managed-object class: every object of its entity.
    template <class T>
    static FetchRequest of() {
        ManagedObjectClass::of<T>();
        return FetchRequest(std::string(T::entityName));
    }
    static FetchRequest of(const ManagedObjectClass& cls) { return FetchRequest(cls.entityName()); }

    std::string entityName;
    Predicate predicate;  // empty: every object
    std::optional<std::vector<SortDescriptor>> sortDescriptors;
    FetchResultType resultType = FetchResultType::managedObject;
};

enum class BatchDeleteResultType : std::uint64_t { statusOnly = 0, objectIDs = 1, count = 2 };

// Deletes the rows the fetch request selects straight in the store, without loading them into a
// context; contexts learn of it only through mergeChangesFromRemoteContextSave.
struct BatchDeleteRequest {
    explicit BatchDeleteRequest(FetchRequest request) : fetchRequest(std::move(request)) {}
    FetchRequest fetchRequest;
    BatchDeleteResultType resultType = BatchDeleteResultType::statusOnly;
};

struct BatchDeleteResult {
    BatchDeleteResultType resultType = BatchDeleteResultType::statusOnly;
    bool status = true;
    std::optional<std::vector<ManagedObjectID>> objectIDs;  // for objectIDs
    std::optional<std::int64_t> count;                      // for count
};

// Object IDs changed by a save elsewhere, to be merged into contexts.
struct ObjectChanges {
    std::vector<ManagedObjectID> inserted;
    std::vector<ManagedObjectID> updated;
    std::vector<ManagedObjectID> deleted;
    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

}  // namespace platform
