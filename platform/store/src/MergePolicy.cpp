/*
 * Decides how a save treats objects whose store rows changed since the context read them. Under
 * the error policy, resolve throws a MergeConflictError listing every conflicting object. Under
 * the other policies, it sets each conflict's resolution and the values to write. The five
 * policies are also available as process-wide shared instances indexed by their type value.
 */
#include "platform/store/MergePolicy.h"

namespace platform {

namespace {

// For example, two conflicts give the base text, a space, the first URI, a comma and a space, and
// then the second URI.
std::string conflictMessage(const std::vector<ManagedObjectID>& ids) {
    std::string message = "Could not merge changes: the store changed since the context read";
    for (std::size_t index = 0; index < ids.size(); ++index) {
        message += (index == 0 ? " " : ", ") + ids[index].uriRepresentation();
    }
    return message;
}

}  // namespace

MergeConflictError::MergeConflictError(std::vector<ManagedObjectID> objectIDs)
    : StoreError(StoreError::mergeConflict, conflictMessage(objectIDs)),
      objectIDs_(std::move(objectIDs)) {}

void MergePolicy::resolve(std::vector<MergeConflict>& conflicts) const {
    using Resolution = MergeConflict::Resolution;
    // The whole batch is refused before any conflict is touched, so none is left partly resolved.
    // This throws even when conflicts is empty.
    if (type_ == MergePolicyType::error) {
        std::vector<ManagedObjectID> ids;
        for (const auto& conflict : conflicts) ids.push_back(conflict.objectID);
        throw MergeConflictError(std::move(ids));
    }
    for (auto& conflict : conflicts) {
        // Having no persisted values means the row is gone from the store.
        const bool rowExists = conflict.persistedValues.has_value();
        switch (type_) {
            case MergePolicyType::rollback:
                conflict.resolution = rowExists ? Resolution::keepStore : Resolution::drop;
                break;
            case MergePolicyType::mergeByPropertyStoreTrump:
            case MergePolicyType::mergeByPropertyObjectTrump: {
                // Under both merge policies, a deletion made in the context is written as it is,
                // and resolvedValues is left untouched.
                if (conflict.objectDeleted) {
                    conflict.resolution = Resolution::write;
                    break;
                }
                const bool objectTrumps = type_ == MergePolicyType::mergeByPropertyObjectTrump;
                // With the row gone, object trump writes the object's values back, while store
                // trump drops the object. resolvedValues is set either way.
                if (!rowExists) {
                    conflict.resolution = objectTrumps ? Resolution::write : Resolution::drop;
                    conflict.resolvedValues = conflict.objectValues;
                    break;
                }
                // Starts from the store's values and takes a property from the object only where
                // it changed in the context. Under store trump, the store's value must also be
                // unchanged. For example, with cached 1, object 2 and store 3, object trump gives
                // 2 and store trump gives 3.
                conflict.resolvedValues = *conflict.persistedValues;
                // objectValues, cachedValues and persistedValues are indexed together, so they
                // must have the same length.
                for (std::size_t index = 0; index < conflict.objectValues.size(); ++index) {
                    const bool changedHere =
                        conflict.objectValues[index] != conflict.cachedValues[index];
                    const bool changedThere =
                        (*conflict.persistedValues)[index] != conflict.cachedValues[index];
                    if (changedHere && (objectTrumps || !changedThere)) {
                        conflict.resolvedValues[index] = conflict.objectValues[index];
                    }
                }
                conflict.resolution = Resolution::write;
                break;
            }
            case MergePolicyType::overwrite:
                conflict.resolution = Resolution::write;
                conflict.resolvedValues = conflict.objectValues;
                break;
            default:
                // A policy made with a raw value outside the five leaves the conflict
                // unresolved, which fails the save.
                break;
        }
    }
}

namespace {

const std::shared_ptr<const MergePolicy>& sharedPolicy(MergePolicyType type) {
    // The five shared policies live for the whole process so that their identity is stable.
    static const std::shared_ptr<const MergePolicy> policies[] = {
        std::make_shared<const MergePolicy>(MergePolicyType::error),
        std::make_shared<const MergePolicy>(MergePolicyType::mergeByPropertyStoreTrump),
        std::make_shared<const MergePolicy>(MergePolicyType::mergeByPropertyObjectTrump),
        std::make_shared<const MergePolicy>(MergePolicyType::overwrite),
        std::make_shared<const MergePolicy>(MergePolicyType::rollback),
    };
    // Indexing by the enum value needs the array order to match the enumerator values 0 to 4.
    return policies[static_cast<std::size_t>(type)];
}

}  // namespace

const std::shared_ptr<const MergePolicy>& MergePolicy::errorPolicy() {
    return sharedPolicy(MergePolicyType::error);
}
const std::shared_ptr<const MergePolicy>& MergePolicy::mergeByPropertyStoreTrump() {
    return sharedPolicy(MergePolicyType::mergeByPropertyStoreTrump);
}
const std::shared_ptr<const MergePolicy>& MergePolicy::mergeByPropertyObjectTrump() {
    return sharedPolicy(MergePolicyType::mergeByPropertyObjectTrump);
}
const std::shared_ptr<const MergePolicy>& MergePolicy::overwrite() {
    return sharedPolicy(MergePolicyType::overwrite);
}
const std::shared_ptr<const MergePolicy>& MergePolicy::rollback() {
    return sharedPolicy(MergePolicyType::rollback);
}

std::shared_ptr<const MergePolicy> MergePolicy::shared(MergePolicyType type) {
    // Values above 4 get null instead of reading past the array.
    if (static_cast<std::uint64_t>(type) > 4) return nullptr;
    return sharedPolicy(type);
}

}  // namespace platform
