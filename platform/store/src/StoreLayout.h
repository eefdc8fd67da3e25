#pragma once

// How a store file lays out its rows: one table per entity ("_pk", "_version", a column per
// attribute) and a "_metadata" table of keys and values. Stores written by earlier versions rely
// on this layout; what is added to it is only ever more metadata keys.

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/ManagedObjectModel.h"

namespace platform::storelayout {

// Metadata keys: the store's UUID, the fingerprint of its tables' stored schema, the entity
// names (sorted, comma-separated), the stored schema's text (absent in stores written before it
// was kept), and the name of the model configuration that created the store (empty for the
// model's default configuration; absent in stores written before it was kept), which no later
// open changes.
inline constexpr std::string_view storeUUIDKey = "storeUUID";
inline constexpr std::string_view fingerprintKey = "modelFingerprint";
inline constexpr std::string_view entitiesKey = "entities";
inline constexpr std::string_view schemaKey = "schema";
inline constexpr std::string_view configurationKey = "configuration";

using Metadata = std::map<std::string, std::string, std::less<>>;

// The value of a metadata key, or nullopt when the store has none.
std::optional<std::string> metadataValue(const Metadata& metadata, std::string_view key);

// The entity names the metadata lists.
std::vector<std::string> listedEntities(const Metadata& metadata);

// The item of `items` (entities, attributes or table names) whose name is `name` as SQL compares
// names (ASCII letters folded), or nullptr.
inline std::string_view nameOf(const std::string& name) { return name; }
inline std::string_view nameOf(const EntityDescription& entity) { return entity.name; }
inline std::string_view nameOf(const AttributeDescription& attribute) { return attribute.name; }
inline std::string_view nameOf(const std::shared_ptr<const EntityDescription>& entity) {
    return entity->name;
}
template <class Items>
auto findFolded(Items& items, std::string_view name) -> decltype(&*items.begin()) {
    const std::string folded = foldedCase(name);
    for (auto& item : items) {
        if (foldedCase(nameOf(item)) == folded) return &item;
    }
    return nullptr;
}

// The SQL column type of an attribute type.
std::string_view columnType(AttributeType type);

// The value as an SQL literal that SQLite reads back as exactly the value, or nullopt.
std::optional<std::string> exactLiteral(sqlite3* db, const AttributeValue& value,
                                        AttributeType type);

// The attribute's default as such a literal, or nullopt (no default, or none keeps it exactly).
std::optional<std::string> defaultLiteral(sqlite3* db, const AttributeDescription& attribute);

// An attribute's column: its name, type and default. A row inserted by a version of the model
// that lacks the attribute takes the default, as an object inserted here without the value
// does, whichever version made the table.
std::string columnSQL(const AttributeDescription& attribute,
                      const std::optional<std::string>& defaultLiteral);

std::string createTableSQL(sqlite3* db, const EntityDescription& entity);

// The entity names, sorted, comma-separated: the metadata's "entities".
std::string entityList(const std::vector<std::shared_ptr<const EntityDescription>>& entities);

// The metadata entries a store keeps about the entities its tables hold.
std::vector<std::pair<std::string, std::string>> schemaMetadata(
    const std::vector<std::shared_ptr<const EntityDescription>>& entities);

std::vector<std::string> tableNames(sqlite3* db, const std::string& where);

struct Column {
    std::string name;
    std::string type;  // as declared, in upper case
};
// The table's columns in their order, "_pk" and "_version" included.
std::vector<Column> tableColumns(sqlite3* db, std::string_view table, const std::string& where);

// "The model used to open <where> is incompatible with the one used to create it": how every
// refusal of a store's tables begins.
std::string incompatibleModelMessage(const std::string& where);

// Refuses (incompatibleModel) a table whose columns are not the ones the entity, as the store
// keeps it, has.
void checkColumns(sqlite3* db, const EntityDescription& entity, const std::string& where);

Metadata readMetadata(sqlite3* db, const std::string& where);
// Sets the entries (inserting or replacing), inside the caller's transaction.
void writeMetadata(sqlite3* db, const std::vector<std::pair<std::string, std::string>>& entries,
                   const std::string& what);

}  // namespace platform::storelayout
