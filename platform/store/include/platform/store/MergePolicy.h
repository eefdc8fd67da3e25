#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/AttributeValue.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/StoreError.h"

namespace platform {

// How a save resolves optimistic-locking conflicts. The raw values are fixed.
enum class MergePolicyType : std::uint64_t {
    error = 0,
    mergeByPropertyStoreTrump = 1,
    mergeByPropertyObjectTrump = 2,
    overwrite = 3,
    rollback = 4,
};

// One object whose row changed (or vanished) in the store since the saving context read it.
struct MergeConflict {
    ManagedObjectID objectID;
    bool objectDeleted = false;  // the saving context deletes the object
    // The values in the saving context, and as the context last read them.
    std::vector<AttributeValue> objectValues;
    std::vector<AttributeValue> cachedValues;
    // The row as it is now; nullopt when another save deleted it.
    std::optional<std::vector<AttributeValue>> persistedValues;
    std::int64_t persistedVersion = 0;

    // Filled in by the policy.
    enum class Resolution { unresolved, write, keepStore, drop };
    Resolution resolution = Resolution::unresolved;
    std::vector<AttributeValue> resolvedValues;  // for write
};

// The error a save throws under the error policy: it names the conflicting objects by ID.
class MergeConflictError : public StoreError {
public:
    explicit MergeConflictError(std::vector<ManagedObjectID> objectIDs);
    const std::vector<ManagedObjectID>& objectIDs() const { return objectIDs_; }

private:
    std::vector<ManagedObjectID> objectIDs_;
};

// A merge policy object. The five shared ones resolve as their names say:
//   error: the save fails with MergeConflictError and changes nothing;
//   merge by property, store trumps: the stored row, with the context's changes of attributes
//     that nobody else changed;
//   merge by property, object trumps: the stored row, with every attribute the context changed;
//   overwrite: the context's whole object replaces the row;
//   rollback: the stored row stays and the context's changes of that object are dropped.
// A deletion in the context goes through except under rollback (which keeps a row that still
// exists); a row deleted elsewhere stays deleted unless the object's values win (object trumps,
// overwrite), which writes it back under its old key.
// Callers make their own with a type, or subclass and override resolve(). Policies compare by
// identity unless a subclass says otherwise.
class MergePolicy {
public:
    explicit MergePolicy(MergePolicyType type) : type_(type) {}
    virtual ~MergePolicy() = default;

    MergePolicyType type() const { return type_; }

    // Sets every conflict's resolution, or throws to fail the save. Runs inside the saving
    // transaction: it must not call back into contexts or the coordinator.
    virtual void resolve(std::vector<MergeConflict>& conflicts) const;

    virtual bool isEqual(const MergePolicy& other) const { return this == &other; }

    static const std::shared_ptr<const MergePolicy>& errorPolicy();
    static const std::shared_ptr<const MergePolicy>& mergeByPropertyStoreTrump();
    static const std::shared_ptr<const MergePolicy>& mergeByPropertyObjectTrump();
    static const std::shared_ptr<const MergePolicy>& overwrite();
    static const std::shared_ptr<const MergePolicy>& rollback();
    // The shared object of a raw value 0-4, or null for any other value.
    static std::shared_ptr<const MergePolicy> shared(MergePolicyType type);

private:
    MergePolicyType type_;
};

}  // namespace platform
