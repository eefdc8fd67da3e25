#pragma once

// Opening a store that exists: its configuration checked, and a store written by another
// version of the model brought to the one that opens it, for the changes that need no mapping.

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/ManagedObjectModel.h"

namespace platform::storemigration {

struct Request {
    sqlite3* db = nullptr;
    std::string where;  // "the store at <path>", for messages
    const ManagedObjectModel* model = nullptr;
    std::optional<std::string> configuration;  // nullopt: the model's default configuration
    std::vector<std::shared_ptr<const EntityDescription>> entities;  // the configuration's
    // Both automatic migration and an inferred mapping were asked for, and the store may be
    // written.
    bool migrate = false;
    // Why a store that differs is not migrated (options off, read-only), for the message.
    std::string notMigratedBecause;
};

// Opens the store for the configuration's entities: refuses a store made for another
// configuration of the model that holds none of its entities, and adds the tables and columns
// of the configuration's entities that the store lacks (recording them) in one transaction; a
// store that lacks none is not written. What the model lacks stays in the file as it is, for the
// version of the model that knows it. Throws StoreError incompatibleModel naming what differs
// (every difference when migration was not asked for, the ones that cannot be inferred
// otherwise), with the file as it was. Returns the fingerprint the store's metadata holds once
// it is open.
std::string open(const Request& request);

// Inside the caller's transaction, on a store already open whose recorded schema another
// coordinator changed: the fingerprint the store now holds when its tables still hold what the
// configuration's entities need, as they were (so that its rows are read and written as
// before), or nullopt when they do not.
std::optional<std::string> servedFingerprint(const Request& request);

}  // namespace platform::storemigration
