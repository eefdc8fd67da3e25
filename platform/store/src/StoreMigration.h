#pragma once

// Lightweight migration: a store written by an earlier model brought to the model that opens
// it, for the changes that need no mapping.

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/ManagedObjectModel.h"

namespace platform::storemigration {

// Whether the metadata says the store's tables were written for exactly these entities. A
// store written before stores kept only their own entities' fingerprint carries the whole
// model's, which `model` may still match.
bool storeMatches(const std::map<std::string, std::string>& metadata,
                  const std::vector<std::shared_ptr<const EntityDescription>>& entities,
                  const ManagedObjectModel& model);

struct Request {
    sqlite3* db = nullptr;
    std::string where;  // "the store at <path>", for messages
    const ManagedObjectModel* model = nullptr;
    std::vector<std::shared_ptr<const EntityDescription>> entities;  // the store's configuration
    // Both automatic migration and an inferred mapping were asked for, and the store may be
    // written.
    bool migrate = false;
    // Why a store that differs is not migrated (options off, read-only), for the message.
    std::string notMigratedBecause;
};

// The store's metadata does not match the entities: migrates its tables and metadata to them
// in one transaction, or throws StoreError incompatibleModel naming what differs (every
// difference when migration was not asked for, the ones that cannot be inferred otherwise),
// with the file as it was.
void migrate(const Request& request);

}  // namespace platform::storemigration
