#pragma once

// How a store file lays out its rows: one table per entity ("_pk", "_version", a column per
// attribute) and a "_metadata" table of keys and values. Stores written by earlier versions rely
// on this layout; what is added to it is only ever more metadata keys.

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/ManagedObjectModel.h"

namespace platform::storelayout {

// Metadata keys: the store's UUID, the fingerprint of its entities' stored schema, the entity
// names (sorted, comma-separated), and the stored schema's text (absent in stores written
// before it was kept).
inline constexpr std::string_view storeUUIDKey = "storeUUID";
inline constexpr std::string_view fingerprintKey = "modelFingerprint";
inline constexpr std::string_view entitiesKey = "entities";
inline constexpr std::string_view schemaKey = "schema";

// The SQL column type of an attribute type.
std::string_view columnType(AttributeType type);

std::string createTableSQL(const EntityDescription& entity);

// The entity names, sorted, comma-separated: the metadata's "entities".
std::string entityList(const std::vector<std::shared_ptr<const EntityDescription>>& entities);

// The metadata entries a store of these entities keeps about them.
std::vector<std::pair<std::string, std::string>> schemaMetadata(
    const std::vector<std::shared_ptr<const EntityDescription>>& entities);

std::vector<std::string> tableNames(sqlite3* db, const std::string& where);

struct Column {
    std::string name;
    std::string type;  // as declared, in upper case
};
// The table's columns in their order, "_pk" and "_version" included.
std::vector<Column> tableColumns(sqlite3* db, std::string_view table, const std::string& where);

// Refuses (incompatibleModel) a table whose columns are not the ones the entity's rows are
// written to.
void checkColumns(sqlite3* db, const EntityDescription& entity, const std::string& where);

std::map<std::string, std::string> readMetadata(sqlite3* db, const std::string& where);
// Sets the entries (inserting or replacing), inside the caller's transaction.
void writeMetadata(sqlite3* db, const std::vector<std::pair<std::string, std::string>>& entries,
                   const std::string& what);

}  // namespace platform::storelayout
