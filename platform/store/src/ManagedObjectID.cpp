/*
 * Identifies a managed object by its entity, the store holding it and an integer key, and gives
 * that identity as a URI and an equality test. Temporary IDs get a process-wide counter value as
 * key and no store. Saved IDs carry a shared store identifier string.
 */
#include "platform/store/ManagedObjectID.h"

#include <atomic>

namespace platform {

namespace {
// Lets the accessors return a reference even when the entity or store pointer is null, since a
// local temporary could not be returned by reference.
const std::string emptyText;
}

ManagedObjectID::ManagedObjectID(std::shared_ptr<const EntityDescription> entity,
                                 std::shared_ptr<const std::string> storeIdentifier,
                                 std::int64_t primaryKey)
    : entity_(std::move(entity)), storeIdentifier_(std::move(storeIdentifier)), key_(primaryKey) {}

ManagedObjectID ManagedObjectID::makeTemporary(std::shared_ptr<const EntityDescription> entity) {
    // Temporary numbers are unique in the process, so IDs of unsaved objects never collide
    // across contexts.
    static std::atomic<std::int64_t> next{1};
    // fetch_add returns the value before incrementing, so the first temporary key is 1. Relaxed
    // order is enough because only uniqueness of the number matters.
    return ManagedObjectID(std::move(entity), nullptr,
                           next.fetch_add(1, std::memory_order_relaxed));
}

const std::string& ManagedObjectID::entityName() const {
    return entity_ ? entity_->name : emptyText;
}

const std::string& ManagedObjectID::storeIdentifier() const {
    return storeIdentifier_ ? *storeIdentifier_ : emptyText;
}

std::string ManagedObjectID::uriRepresentation() const {
    if (isTemporaryID()) {
        // Temporary URIs leave the authority empty and mark the key with t. Saved ones put the
        // store identifier there and mark it with p. For example, key 7 of entity Note ends in
        // /Note/t7 or /Note/p7.
        return "x-quillary-store:///" + entityName() + "/t" + std::to_string(key_);
    }
    return "x-quillary-store://" + *storeIdentifier_ + "/" + entityName() + "/p" +
           std::to_string(key_);
}

bool operator==(const ManagedObjectID& a, const ManagedObjectID& b) {
    if (a.key_ != b.key_ || a.isTemporaryID() != b.isTemporaryID()) return false;
    // Entities compare by pointer, so two IDs match only when they share one EntityDescription
    // object.
    if (a.entity_ != b.entity_) return false;
    // Store identifiers match by pointer first and otherwise by text. Two null stores compare
    // equal through the empty text.
    return a.storeIdentifier_ == b.storeIdentifier_ || a.storeIdentifier() == b.storeIdentifier();
}

}  // namespace platform
