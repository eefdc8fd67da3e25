/*
 * Builds and checks the SQLite layout that holds a model's entities. createTableSQL makes one
 * table per entity with a "_pk" and a "_version" column and one typed column per attribute, adding
 * a DEFAULT only when exactLiteral shows, by running the literal through SQLite and reading it
 * back, that it yields exactly the attribute's default. A key-value "_metadata" table records the
 * schema text, its fingerprint and the sorted entity list; schemaMetadata makes those entries,
 * writeMetadata stores them and readMetadata with listedEntities reads them back. On open,
 * tableNames and checkColumns compare the file's tables against the model and throw
 * incompatibleModel on a mismatch.
 */
#include "StoreLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "Sqlite.h"

namespace platform::storelayout {

// Matches the storage forms in Sqlite.cpp: booleans are 0/1 integers and dates are seconds stored
// as REAL.
std::string_view columnType(AttributeType type) {
    switch (type) {
        case AttributeType::integer16:
        case AttributeType::integer32:
        case AttributeType::integer64:
        case AttributeType::boolean:
            return "INTEGER";
        case AttributeType::double_:
        case AttributeType::date:
            return "REAL";
        case AttributeType::string:
            return "TEXT";
        case AttributeType::binaryData:
        case AttributeType::uuid:
            return "BLOB";
    }
    // Reached only for a type value outside the enumerators.
    return "BLOB";
}

std::optional<std::string> exactLiteral(sqlite3* db, const AttributeValue& value,
                                        AttributeType type) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Two uppercase hex digits per byte, high nibble first: bytes 0x0A 0xFF give X'0AFF', and an
    // empty value gives X''.
    auto hex = [](const std::uint8_t* bytes, std::size_t size) {
        std::string text = "X'";
        for (std::size_t index = 0; index < size; ++index) {
            text += digits[bytes[index] >> 4];
            text += digits[bytes[index] & 15];
        }
        return text + "'";
    };
    auto real = [](double number) -> std::optional<std::string> {
        // Negative zero is stored apart from REAL values (see Sqlite.cpp).
        if (number == 0.0 && std::signbit(number)) return std::nullopt;
        char text[40];
        // Seventeen significant digits are enough to bring back the same double; e.g. 0.1 prints
        // as 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", number);
        std::string literal = text;
        // Without ".", "e" or "n", SQLite would read the text as an INTEGER: 2.0 prints as "2" and
        // becomes "2.0". A text such as inf or nan fails to prepare below and gives no literal.
        if (literal.find_first_of(".en") == std::string::npos) literal += ".0";
        return literal;
    };
    std::optional<std::string> literal;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        literal = std::to_string(*integer);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        literal = *flag ? "1" : "0";
    } else if (const auto* number = std::get_if<double>(&value)) {
        literal = real(*number);
    } else if (const auto* date = std::get_if<Date>(&value)) {
        literal = real(date->timeIntervalSinceReferenceDate());
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        // A text with a NUL byte gets no literal; any single quote is doubled, so it's → 'it''s'.
        if (text->find('\0') == std::string::npos) {
            std::string quoted = "'";
            for (char c : *text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
            literal = quoted + "'";
        }
    } else if (const auto* data = std::get_if<Data>(&value)) {
        literal = hex(data->data(), data->size());
    } else if (const auto* uuid = std::get_if<UUID>(&value)) {
        literal = hex(uuid->bytes().data(), uuid->bytes().size());
    }
    // A nil value, or a text or double left without a literal above, gives no default.
    if (!literal) return std::nullopt;
    // What SQLite makes of the literal decides, not what it should make of it.
    try {
        sqlite::Statement read(db, "SELECT " + *literal);
        if (!read.step("Cannot read a literal", StoreError::storeOpenFailed)) return std::nullopt;
        // Read back as the attribute's type, the same conversion a stored row goes through.
        const AttributeValue back = read.value(0, type);
        const auto* number = std::get_if<double>(&value);
        const auto* backNumber = std::get_if<double>(&back);
        if (number && backNumber) {
            // Compared bit for bit, so a literal that reads back with a different bit pattern is
            // refused even where == would call the two values equal.
            if (std::bit_cast<std::uint64_t>(*number) != std::bit_cast<std::uint64_t>(*backNumber))
                return std::nullopt;
        } else if (back != value) {
            return std::nullopt;
        }
        // A date must also keep the exact bits of its seconds, beyond what Date equality checks.
        if (const auto* date = std::get_if<Date>(&value);
            date && std::bit_cast<std::uint64_t>(date->timeIntervalSinceReferenceDate()) !=
                        std::bit_cast<std::uint64_t>(
                            std::get<Date>(back).timeIntervalSinceReferenceDate())) {
            return std::nullopt;
        }
    } catch (const StoreError&) {
        // Any SQLite failure, such as a literal that does not parse, only means the column gets no
        // DEFAULT.
        return std::nullopt;
    }
    return literal;
}

std::optional<std::string> defaultLiteral(sqlite3* db, const AttributeDescription& attribute) {
    if (isNil(attribute.defaultValue)) return std::nullopt;
    return exactLiteral(db, attribute.defaultValue, attribute.type);
}

std::string columnSQL(const AttributeDescription& attribute,
                      const std::optional<std::string>& defaultLiteral) {
    std::string sql =
        sqlite::quoted(attribute.name) + " " + std::string(columnType(attribute.type));
    if (defaultLiteral) sql += " DEFAULT " + *defaultLiteral;
    return sql;
}

std::string createTableSQL(sqlite3* db, const EntityDescription& entity) {
    std::string sql = "CREATE TABLE " + sqlite::quoted(entity.name) +
                      " (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT, \"_version\" INTEGER NOT NULL";
    for (const auto& attribute : entity.attributes) {
        sql += ", " + columnSQL(attribute, defaultLiteral(db, attribute));
    }
    return sql + ")";
}

std::string entityList(const std::vector<std::shared_ptr<const EntityDescription>>& entities) {
    std::vector<std::string> names;
    for (const auto& entity : entities) names.push_back(entity->name);
    // Sorted so the list does not depend on model order: entities B and A give "A,B".
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ",") + name;
    return list;
}

std::optional<std::string> metadataValue(const Metadata& metadata, std::string_view key) {
    const auto found = metadata.find(key);
    if (found == metadata.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> listedEntities(const Metadata& metadata) {
    const std::string listed = metadataValue(metadata, entitiesKey).value_or(std::string());
    std::vector<std::string> names;
    // The inverse of entityList: "" gives no names, "A,,B" gives A, an empty name and B, and a
    // trailing comma adds nothing.
    for (std::size_t start = 0; start < listed.size();) {
        const auto comma = std::min(listed.find(',', start), listed.size());
        names.push_back(listed.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> schemaMetadata(
    const std::vector<std::shared_ptr<const EntityDescription>>& entities) {
    std::string schema = storedSchemaText(entities);
    std::string fingerprint = schemaFingerprint(schema);
    // The fingerprint is computed from the same schema text stored beside it.
    return {{std::string(fingerprintKey), std::move(fingerprint)},
            {std::string(entitiesKey), entityList(entities)},
            {std::string(schemaKey), std::move(schema)}};
}

std::vector<std::string> tableNames(sqlite3* db, const std::string& where) {
    sqlite::Statement statement(db, "SELECT name FROM sqlite_master WHERE type = 'table'",
                                "Cannot read " + where);
    std::vector<std::string> names;
    while (statement.step("Cannot read " + where, StoreError::storeOpenFailed)) {
        // sqlite_master lists every table, including SQLite's own, such as sqlite_sequence, which
        // AUTOINCREMENT creates.
        names.push_back(statement.text(0));
    }
    return names;
}

std::vector<Column> tableColumns(sqlite3* db, std::string_view table, const std::string& where) {
    const std::string what = "Cannot read " + where;
    // The table name is a bound parameter, so it needs no quoting; upper() makes declared types
    // compare without regard to case, and cid keeps declaration order.
    sqlite::Statement info(db, "SELECT name, upper(type) FROM pragma_table_info(?) ORDER BY cid",
                           what);
    info.bindText(1, table, what);
    std::vector<Column> columns;
    while (info.step(what, StoreError::storeOpenFailed)) {
        columns.push_back({info.text(0), info.text(1)});
    }
    return columns;
}

std::string incompatibleModelMessage(const std::string& where) {
    return "The model used to open " + where + " is incompatible with the one used to create it";
}

// A table changed from outside is refused here, before a statement on it fails halfway through
// some later save.
void checkColumns(sqlite3* db, const EntityDescription& entity, const std::string& where) {
    using Folded = std::pair<std::string, std::string>;  // name folded, declared type
    // Only names and declared types are compared, so the NOT NULL on "_version" is not checked.
    std::vector<Folded> expected{{"_pk", "INTEGER"}, {"_version", "INTEGER"}};
    for (const auto& attribute : entity.attributes) {
        expected.emplace_back(foldedCase(attribute.name), columnType(attribute.type));
    }
    std::vector<Folded> found;
    for (auto& column : tableColumns(db, entity.name, where)) {
        found.emplace_back(foldedCase(column.name), std::move(column.type));
    }
    // Both lists are sorted so column order does not matter; any missing, extra or retyped column,
    // or a duplicate, makes them differ.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    if (found != expected) {
        throw StoreError(StoreError::incompatibleModel,
                         incompatibleModelMessage(where) + ": the table of " + entity.name +
                             " does not have the columns the store keeps for it");
    }
}

Metadata readMetadata(sqlite3* db, const std::string& where) {
    Metadata metadata;
    sqlite::Statement read(db, "SELECT key, value FROM \"_metadata\"", "Cannot read " + where);
    while (read.step("Cannot read " + where, StoreError::storeOpenFailed)) {
        // If a key appears in more than one row, the last row read wins.
        metadata[read.text(0)] = read.text(1);
    }
    return metadata;
}

void writeMetadata(sqlite3* db, const std::vector<std::pair<std::string, std::string>>& entries,
                   const std::string& what) {
    sqlite::Statement insert(db, "INSERT OR REPLACE INTO \"_metadata\" (key, value) VALUES (?, ?)",
                             what);
    for (const auto& [key, value] : entries) {
        // Reset before each entry so the statement stepped for the previous one can be bound and
        // stepped again.
        insert.reset();
        insert.bindText(1, key, what);
        insert.bindText(2, value, what);
        // The result is not needed: an INSERT returns no row, and any failure throws.
        insert.step(what, StoreError::storeOpenFailed);
    }
}

}  // namespace platform::storelayout
