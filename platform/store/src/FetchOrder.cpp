/*
 * Implements the sort order of fetch results and the report of failures that cannot be thrown.
 * FetchOrder resolves the sort keys to attribute indexes once, when it is built, and then reads
 * each object's values_ and objectID_ directly.
 */
#include "FetchOrder.h"

#include <iostream>

#include "platform/values/Error.h"
#include "platform/store/StoreError.h"

namespace platform {

std::size_t attributeIndex(const EntityDescription& entity, std::string_view attribute) {
    if (auto index = entity.attributeIndex(attribute)) return *index;
    throw StoreError(StoreError::unknownEntity,
                     "Entity " + entity.name + " has no attribute " +
                         (isPlainIdentifier(attribute) ? std::string(attribute) : "of that name"));
}

FetchOrder::FetchOrder(const EntityDescription& entity, const FetchRequest& request) {
    // With no sort descriptors, keys_ stays empty and only the ID tie-break below orders the
    // objects.
    if (!request.sortDescriptors) return;
    for (const auto& descriptor : *request.sortDescriptors) {
        keys_.emplace_back(attributeIndex(entity, descriptor.key), descriptor.ascending);
    }
}

bool FetchOrder::operator()(const ManagedObject& a, const ManagedObject& b) const {
    for (const auto& [index, ascending] : keys_) {
        const auto order = compareAttributeValues(a.values_[index], b.values_[index]);
        // The first key whose values differ decides the order; a descending key flips the
        // comparison.
        if (order != 0) return ascending ? order < 0 : order > 0;
    }
    const bool aIsNew = a.objectID_.isTemporaryID();
    const bool bIsNew = b.objectID_.isTemporaryID();
    // A stored object sorts before a new one: a is less exactly when b is the new one.
    if (aIsNew != bIsNew) return bIsNew;
    return a.objectID_.primaryKey() < b.objectID_.primaryKey();
}

void reportFailure(std::string_view what, const std::exception_ptr& error) {
    std::cerr << "Object store: " << what << " failed: " << describe(error) << std::endl;
}

}  // namespace platform
