#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/store/ManagedObjectModel.h"

namespace platform {

// The identity of one stored object: its store's UUID, its entity and its primary key. An object
// inserted in a context and not saved yet has a temporary ID (no store, a number of the process)
// that its save replaces with a permanent one. IDs are values: copy and compare freely, on any
// thread.
class ManagedObjectID {
public:
    ManagedObjectID() = default;
    ManagedObjectID(std::shared_ptr<const EntityDescription> entity,
                    std::shared_ptr<const std::string> storeIdentifier, std::int64_t primaryKey);
    // A fresh temporary ID for a new object of the entity.
    static ManagedObjectID makeTemporary(std::shared_ptr<const EntityDescription> entity);

    const std::shared_ptr<const EntityDescription>& entity() const { return entity_; }
    const std::string& entityName() const;
    // The store's UUID; empty for a temporary ID.
    const std::string& storeIdentifier() const;
    std::int64_t primaryKey() const { return key_; }
    bool isTemporaryID() const { return storeIdentifier_ == nullptr; }

    // "x-quillary-store://<store UUID>/<Entity>/p<key>", or for a temporary ID
    // "x-quillary-store:///<Entity>/t<number>". A coordinator turns the permanent form back into
    // an ID (PersistentStoreCoordinator::managedObjectID).
    std::string uriRepresentation() const;

    friend bool operator==(const ManagedObjectID& a, const ManagedObjectID& b);

private:
    std::shared_ptr<const EntityDescription> entity_;
    std::shared_ptr<const std::string> storeIdentifier_;
    std::int64_t key_ = 0;
};

}  // namespace platform

template <>
struct std::hash<platform::ManagedObjectID> {
    std::size_t operator()(const platform::ManagedObjectID& id) const noexcept {
        return std::hash<const void*>{}(id.entity().get()) * 31 +
               std::hash<std::int64_t>{}(id.primaryKey()) * 2 + (id.isTemporaryID() ? 1 : 0);
    }
};
