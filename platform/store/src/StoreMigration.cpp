#include "StoreMigration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "Sqlite.h"
#include "StoreLayout.h"
#include "platform/store/StoreError.h"

namespace platform::storemigration {

namespace {

using Entities = std::vector<std::shared_ptr<const EntityDescription>>;

// The entities as a store's tables hold them. `verified` says the stored fingerprint confirms
// the types and optionality; a store written before stores kept their schema may not let them
// be found, and then only what the tables show (names, column types) is certain.
struct StoredSchema {
    std::vector<EntityDescription> entities;
    bool verified = false;
};

const EntityDescription* findFolded(const std::vector<EntityDescription>& entities,
                                    std::string_view name) {
    for (const auto& entity : entities) {
        if (foldedCase(entity.name) == foldedCase(name)) return &entity;
    }
    return nullptr;
}

const EntityDescription* findFolded(const Entities& entities, std::string_view name) {
    for (const auto& entity : entities) {
        if (foldedCase(entity->name) == foldedCase(name)) return entity.get();
    }
    return nullptr;
}

const AttributeDescription* findFolded(const EntityDescription& entity, std::string_view name) {
    for (const auto& attribute : entity.attributes) {
        if (foldedCase(attribute.name) == foldedCase(name)) return &attribute;
    }
    return nullptr;
}

Entities shared(const std::vector<EntityDescription>& entities) {
    Entities result;
    for (const auto& entity : entities) {
        result.push_back(std::make_shared<const EntityDescription>(entity));
    }
    return result;
}

// The entities of a stored schema text, or nullopt when it is not one.
std::optional<std::vector<EntityDescription>> parseSchema(std::string_view text) {
    std::vector<EntityDescription> entities;
    while (!text.empty()) {
        const auto end = text.find(';');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view item = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (item.starts_with("E:")) {
            EntityDescription entity;
            entity.name = std::string(item.substr(2));
            if (!isPlainIdentifier(entity.name)) return std::nullopt;
            entities.push_back(std::move(entity));
            continue;
        }
        if (!item.starts_with("A:") || entities.empty()) return std::nullopt;
        const std::string_view rest = item.substr(2);
        const auto first = rest.find(':');
        const auto second = rest.rfind(':');
        if (first == std::string_view::npos || second == first) return std::nullopt;
        AttributeDescription attribute;
        attribute.name = std::string(rest.substr(0, first));
        const auto type = attributeTypeNamed(rest.substr(first + 1, second - first - 1));
        const std::string_view optionality = rest.substr(second + 1);
        if (!type || !isPlainIdentifier(attribute.name) ||
            (optionality != "o" && optionality != "r")) {
            return std::nullopt;
        }
        attribute.type = *type;
        attribute.isOptional = optionality == "o";
        entities.back().attributes.push_back(std::move(attribute));
    }
    return entities;
}

std::vector<AttributeType> typesOfColumn(std::string_view declared) {
    using enum AttributeType;
    if (declared == "INTEGER") return {integer16, integer32, integer64, boolean};
    if (declared == "REAL") return {double_, date};
    if (declared == "TEXT") return {string};
    if (declared == "BLOB") return {binaryData, uuid};
    return {};
}

std::string tableFor(const std::vector<std::string>& tables, std::string_view entity) {
    for (const auto& table : tables) {
        if (foldedCase(table) == foldedCase(entity)) return table;
    }
    return {};
}

// The tables of the stored entities as attribute descriptions: the types and optionality the
// opening model gives an attribute where its column allows them, else the first its column
// allows. Then, while the stored fingerprint does not confirm them, other types and optionality
// each column allows, fewest changes first, within a bounded number of tries.
StoredSchema schemaFromTables(sqlite3* db, const std::string& where,
                              const std::map<std::string, std::string>& metadata,
                              const ManagedObjectModel& model, const Entities& entities) {
    const std::vector<std::string> tables = storelayout::tableNames(db, where);
    StoredSchema schema;
    struct Slot {
        AttributeDescription* attribute;
        std::vector<std::pair<AttributeType, bool>> choices;  // the first is the guess
    };
    std::vector<Slot> slots;
    const std::string listed = metadata.count(std::string(storelayout::entitiesKey))
                                   ? metadata.at(std::string(storelayout::entitiesKey))
                                   : std::string();
    for (std::size_t start = 0; start < listed.size();) {
        const auto comma = std::min(listed.find(',', start), listed.size());
        const std::string name = listed.substr(start, comma - start);
        start = comma + 1;
        const std::string table = tableFor(tables, name);
        if (!isPlainIdentifier(name) || table.empty()) {
            throw StoreError(StoreError::incompatibleModel,
                             "The model used to open " + where +
                                 " is incompatible with the one used to create it: the store "
                                 "has no table for its entity " +
                                 (isPlainIdentifier(name) ? name : std::string("(unnamed)")));
        }
        EntityDescription entity;
        entity.name = name;
        for (const auto& column : storelayout::tableColumns(db, table, where)) {
            if (column.name == "_pk" || column.name == "_version") continue;
            AttributeDescription attribute;
            attribute.name = column.name;
            entity.attributes.push_back(std::move(attribute));
        }
        schema.entities.push_back(std::move(entity));
    }
    // Slots point into the entities, which no longer grow.
    for (auto& entity : schema.entities) {
        const EntityDescription* now = findFolded(entities, entity.name);
        const std::string table = tableFor(tables, entity.name);
        const auto columns = storelayout::tableColumns(db, table, where);
        std::size_t index = 0;
        for (const auto& column : columns) {
            if (column.name == "_pk" || column.name == "_version") continue;
            AttributeDescription& attribute = entity.attributes[index++];
            const auto types = typesOfColumn(column.type);
            if (types.empty()) {
                throw StoreError(StoreError::incompatibleModel,
                                 "The model used to open " + where +
                                     " is incompatible with the one used to create it: the "
                                     "table of " +
                                     entity.name + " has a column of a type no attribute has");
            }
            const AttributeDescription* current = now ? findFolded(*now, column.name) : nullptr;
            const bool guessedOptional = current ? current->isOptional : true;
            AttributeType guessedType = types.front();
            if (current &&
                std::find(types.begin(), types.end(), current->type) != types.end()) {
                guessedType = current->type;
            }
            Slot slot{&attribute, {{guessedType, guessedOptional}}};
            for (const auto type : types) {
                for (const bool optional : {guessedOptional, !guessedOptional}) {
                    if (type != guessedType || optional != guessedOptional) {
                        slot.choices.emplace_back(type, optional);
                    }
                }
            }
            attribute.type = guessedType;
            attribute.isOptional = guessedOptional;
            slots.push_back(std::move(slot));
        }
    }

    const std::string stored = metadata.count(std::string(storelayout::fingerprintKey))
                                   ? metadata.at(std::string(storelayout::fingerprintKey))
                                   : std::string();
    // A store of one configuration written then kept the whole model's fingerprint: the
    // entities of the other configurations as the opening model has them complete it.
    Entities others;
    for (const auto& entity : model.entities()) {
        if (!findFolded(schema.entities, entity->name)) others.push_back(entity);
    }
    auto confirmed = [&] {
        Entities all = shared(schema.entities);
        if (schemaFingerprint(storedSchemaText(all)) == stored) return true;
        if (others.empty()) return false;
        all.insert(all.end(), others.begin(), others.end());
        return schemaFingerprint(storedSchemaText(all)) == stored;
    };
    int triesLeft = 200000;
    std::function<bool(std::size_t, int)> search = [&](std::size_t index, int changes) -> bool {
        if (changes > static_cast<int>(slots.size() - index)) return false;
        if (index == slots.size()) return --triesLeft >= 0 && confirmed();
        auto& slot = slots[index];
        for (std::size_t choice = 0; choice < slot.choices.size() && triesLeft >= 0; ++choice) {
            const int cost = choice == 0 ? 0 : 1;
            if (cost > changes) break;
            std::tie(slot.attribute->type, slot.attribute->isOptional) = slot.choices[choice];
            if (search(index + 1, changes - cost)) return true;
        }
        std::tie(slot.attribute->type, slot.attribute->isOptional) = slot.choices.front();
        return false;
    };
    for (int changes = 0; changes <= 4 && triesLeft >= 0 && !schema.verified; ++changes) {
        schema.verified = search(0, changes);
    }
    return schema;
}

// The entities the store's tables were written for.
StoredSchema storedSchema(sqlite3* db, const std::string& where,
                          const std::map<std::string, std::string>& metadata,
                          const ManagedObjectModel& model, const Entities& entities) {
    auto text = metadata.find(std::string(storelayout::schemaKey));
    auto fingerprint = metadata.find(std::string(storelayout::fingerprintKey));
    if (text != metadata.end() && fingerprint != metadata.end() &&
        schemaFingerprint(text->second) == fingerprint->second) {
        if (auto parsed = parseSchema(text->second)) {
            // The tables must still be the ones the schema describes.
            for (const auto& entity : *parsed) storelayout::checkColumns(db, entity, where);
            return {std::move(*parsed), true};
        }
    }
    return schemaFromTables(db, where, metadata, model, entities);
}

// One difference between the stored schema and the model, and what bringing the tables to the
// model takes.
struct Difference {
    std::string text;
    bool inferable = true;
};

struct Step {
    std::string sql;
    std::optional<AttributeValue> value;  // bound to the statement's one parameter
};

// A required attribute's column of an unconfirmed stored schema may hold empty values.
struct EmptyValueCheck {
    std::string table;
    std::string column;
    std::string attribute;  // Entity.attribute
};

struct Plan {
    std::vector<Difference> differences;
    std::vector<Step> steps;
    std::vector<EmptyValueCheck> checks;
};

// The value as an SQL literal that SQLite reads back as exactly the value, or nullopt. A column
// added with it as its default gives every existing row the value without rewriting the rows.
std::optional<std::string> exactLiteral(sqlite3* db, const AttributeValue& value,
                                        AttributeType type) {
    static constexpr char digits[] = "0123456789ABCDEF";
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
        std::snprintf(text, sizeof text, "%.17g", number);
        std::string literal = text;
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
    if (!literal) return std::nullopt;
    // What SQLite makes of the literal decides, not what it should make of it.
    try {
        sqlite::Statement read(db, "SELECT " + *literal);
        if (!read.step("Cannot read a literal", StoreError::storeOpenFailed)) return std::nullopt;
        const AttributeValue back = read.value(0, type);
        const auto* number = std::get_if<double>(&value);
        const auto* backNumber = std::get_if<double>(&back);
        if (number && backNumber) {
            if (std::bit_cast<std::uint64_t>(*number) != std::bit_cast<std::uint64_t>(*backNumber))
                return std::nullopt;
        } else if (back != value) {
            return std::nullopt;
        }
        if (const auto* date = std::get_if<Date>(&value);
            date && std::bit_cast<std::uint64_t>(date->timeIntervalSinceReferenceDate()) !=
                        std::bit_cast<std::uint64_t>(
                            std::get<Date>(back).timeIntervalSinceReferenceDate())) {
            return std::nullopt;
        }
    } catch (const StoreError&) {
        return std::nullopt;
    }
    return literal;
}

Plan plan(sqlite3* db, const StoredSchema& stored, const Entities& entities) {
    Plan result;
    auto differ = [&](std::string text, bool inferable = true) {
        result.differences.push_back({std::move(text), inferable});
    };
    for (const auto& old : stored.entities) {
        if (!findFolded(entities, old.name)) {
            differ("entity " + old.name + " was removed");
            result.steps.push_back({"DROP TABLE " + sqlite::quoted(old.name), std::nullopt});
        }
    }
    for (const auto& entity : entities) {
        const EntityDescription* old = findFolded(stored.entities, entity->name);
        if (old == nullptr) {
            differ("entity " + entity->name + " was added");
            result.steps.push_back({storelayout::createTableSQL(*entity), std::nullopt});
            continue;
        }
        if (old->name != entity->name) {
            differ("entity " + old->name + " is now spelled " + entity->name);
        }
        const std::string table = sqlite::quoted(old->name);
        for (const auto& attribute : old->attributes) {
            if (!findFolded(*entity, attribute.name)) {
                differ(entity->name + "." + attribute.name + " was removed");
                result.steps.push_back({"ALTER TABLE " + table + " DROP COLUMN " +
                                            sqlite::quoted(attribute.name),
                                        std::nullopt});
            }
        }
        std::vector<std::string> kept;
        std::vector<std::string> keptBefore;
        for (const auto& attribute : old->attributes) {
            if (findFolded(*entity, attribute.name)) keptBefore.push_back(foldedCase(attribute.name));
        }
        for (const auto& attribute : entity->attributes) {
            const std::string name = entity->name + "." + attribute.name;
            const bool hasDefault = !isNil(attribute.defaultValue);
            const AttributeDescription* was = findFolded(*old, attribute.name);
            if (was == nullptr) {
                if (!attribute.isOptional && !hasDefault) {
                    differ(name + " was added as a required attribute without a default", false);
                    continue;
                }
                differ(name + " was added");
                std::string add = "ALTER TABLE " + table + " ADD COLUMN " +
                                  sqlite::quoted(attribute.name) + " " +
                                  std::string(storelayout::columnType(attribute.type));
                const auto literal =
                    hasDefault ? exactLiteral(db, attribute.defaultValue, attribute.type)
                               : std::nullopt;
                if (literal) add += " DEFAULT " + *literal;
                result.steps.push_back({std::move(add), std::nullopt});
                if (hasDefault && !literal) {
                    result.steps.push_back({"UPDATE " + table + " SET " +
                                                sqlite::quoted(attribute.name) + " = ?",
                                            attribute.defaultValue});
                }
                continue;
            }
            kept.push_back(foldedCase(attribute.name));
            if (was->name != attribute.name) {
                differ(entity->name + "." + was->name + " is now spelled " + attribute.name);
            }
            if (was->type != attribute.type) {
                differ(name + " changed type from " + std::string(attributeTypeName(was->type)) +
                           " to " + std::string(attributeTypeName(attribute.type)),
                       false);
                continue;
            }
            if (was->isOptional && !attribute.isOptional) {
                if (!hasDefault) {
                    differ(name + " was made required without a default", false);
                    continue;
                }
                differ(name + " was made required with a default");
                result.steps.push_back({"UPDATE " + table + " SET " +
                                            sqlite::quoted(attribute.name) + " = ? WHERE " +
                                            sqlite::quoted(attribute.name) + " IS NULL",
                                        attribute.defaultValue});
            } else if (!was->isOptional && attribute.isOptional) {
                differ(name + " was made optional");
            } else if (!attribute.isOptional && !stored.verified) {
                if (hasDefault) {
                    result.steps.push_back({"UPDATE " + table + " SET " +
                                                sqlite::quoted(attribute.name) + " = ? WHERE " +
                                                sqlite::quoted(attribute.name) + " IS NULL",
                                            attribute.defaultValue});
                } else {
                    result.checks.push_back({old->name, was->name, name});
                }
            }
        }
        if (kept != keptBefore) differ("the attributes of " + entity->name + " changed order");
    }
    return result;
}

std::string joined(const std::vector<Difference>& differences, bool onlyUninferable) {
    std::string text;
    for (const auto& difference : differences) {
        if (onlyUninferable && difference.inferable) continue;
        text += (text.empty() ? "" : "; ") + difference.text;
    }
    return text;
}

}  // namespace

bool storeMatches(const std::map<std::string, std::string>& metadata, const Entities& entities,
                  const ManagedObjectModel& model) {
    auto value = [&](std::string_view key) {
        auto found = metadata.find(std::string(key));
        return found == metadata.end() ? std::string() : found->second;
    };
    if (value(storelayout::entitiesKey) != storelayout::entityList(entities)) return false;
    const std::string fingerprint = value(storelayout::fingerprintKey);
    return fingerprint == schemaFingerprint(storedSchemaText(entities)) ||
           fingerprint == model.fingerprint();
}

void migrate(const Request& request) {
    sqlite3* db = request.db;
    const std::string& where = request.where;
    const std::string incompatible =
        "The model used to open " + where + " is incompatible with the one used to create it";
    const std::string what = "Cannot migrate " + where;
    // What the store holds is read again inside the transaction: another process may have
    // migrated it meanwhile.
    if (request.migrate) {
        sqlite::execute(db, "BEGIN IMMEDIATE", what, StoreError::storeOpenFailed);
    }
    try {
        const auto metadata = storelayout::readMetadata(db, where);
        if (request.migrate && storeMatches(metadata, request.entities, *request.model)) {
            sqlite::execute(db, "COMMIT", what, StoreError::storeOpenFailed);
            return;
        }
        const StoredSchema stored =
            storedSchema(db, where, metadata, *request.model, request.entities);
        Plan steps = plan(db, stored, request.entities);
        if (steps.differences.empty()) {
            steps.differences.push_back(
                {"the model that wrote it differs in attribute types or optionality that its "
                 "tables do not show",
                 true});
        }
        if (!request.migrate) {
            throw StoreError(StoreError::incompatibleModel,
                             incompatible + ": " + joined(steps.differences, false) + " (" +
                                 request.notMigratedBecause + ")");
        }
        if (const std::string refused = joined(steps.differences, true); !refused.empty()) {
            throw StoreError(StoreError::incompatibleModel,
                             "Cannot migrate " + where +
                                 " to the model automatically: " + refused +
                                 "; the store was left as it was");
        }
        for (const auto& check : steps.checks) {
            sqlite::Statement empty(db,
                                    "SELECT 1 FROM " + sqlite::quoted(check.table) + " WHERE " +
                                        sqlite::quoted(check.column) + " IS NULL LIMIT 1",
                                    what);
            if (empty.step(what, StoreError::storeOpenFailed)) {
                throw StoreError(StoreError::incompatibleModel,
                                 "Cannot migrate " + where + " to the model automatically: " +
                                     check.attribute +
                                     " is required without a default and stored objects have "
                                     "no value for it; the store was left as it was");
            }
        }
        for (const auto& step : steps.steps) {
            sqlite::Statement statement(db, step.sql, what);
            if (step.value) {
                if (const int bound = statement.bind(1, *step.value); bound != SQLITE_OK) {
                    throw sqlite::bindError(bound, what);
                }
            }
            while (statement.step(what, StoreError::storeOpenFailed)) {
            }
        }
        for (const auto& entity : request.entities) storelayout::checkColumns(db, *entity, where);
        storelayout::writeMetadata(db, storelayout::schemaMetadata(request.entities), what);
        sqlite::execute(db, "COMMIT", what, StoreError::storeOpenFailed);
    } catch (...) {
        if (request.migrate) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace platform::storemigration
