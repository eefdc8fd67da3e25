#include "StoredSchema.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/store/StoreError.h"

namespace platform::storemigration {

namespace {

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

// The attribute type of a column no attribute of the opening model describes: the plainest of
// the types its declared type holds, or nullopt when it holds none.
std::optional<AttributeType> plainestType(std::string_view declared) {
    for (const auto type : {AttributeType::integer64, AttributeType::double_, AttributeType::string,
                            AttributeType::binaryData}) {
        if (storelayout::columnType(type) == declared) return type;
    }
    return std::nullopt;
}

// A store written before schemas were recorded keeps the names of its entities, its tables and
// a fingerprint of the schema they were written with. A column's declared type does not say
// which of the attribute types it holds is meant (an INTEGER column holds booleans and integers
// of three sizes), nor whether it is optional: each column is read with the type and
// optionality the opening model gives its attribute when the column holds that type, and the
// fingerprint either confirms the whole schema so read or the store is refused. Nothing else is
// tried, so the open costs what an open with a recorded schema costs.
std::vector<EntityDescription> schemaFromTables(sqlite3* db, const std::string& where,
                                                const storelayout::Metadata& metadata,
                                                const ManagedObjectModel& model) {
    const std::vector<std::string> tables = storelayout::tableNames(db, where);
    std::vector<EntityDescription> schema;
    for (auto& name : storelayout::listedEntities(metadata)) {
        EntityDescription entity;
        entity.name = std::move(name);
        const std::string* table = storelayout::findFolded(tables, entity.name);
        if (!isPlainIdentifier(entity.name) || table == nullptr) {
            throw StoreError(
                StoreError::incompatibleModel,
                storelayout::incompatibleModelMessage(where) +
                    ": the store has no table for its entity " +
                    (isPlainIdentifier(entity.name) ? entity.name : std::string("(unnamed)")));
        }
        const auto* known = storelayout::findFolded(model.entities(), entity.name);
        for (const auto& column : storelayout::tableColumns(db, *table, where)) {
            if (column.name == "_pk" || column.name == "_version") continue;
            auto refuse = [&](const std::string& why) {
                throw StoreError(StoreError::incompatibleModel,
                                 storelayout::incompatibleModelMessage(where) + ": the table of " +
                                     entity.name + " has a column " + why);
            };
            // The schema's text could not hold it, and no model names an attribute so.
            if (!isPlainIdentifier(column.name)) refuse("whose name no attribute can have");
            AttributeDescription attribute;
            attribute.name = column.name;
            const AttributeDescription* current =
                known ? storelayout::findFolded((*known)->attributes, column.name) : nullptr;
            if (current && storelayout::columnType(current->type) == column.type) {
                attribute.type = current->type;
                attribute.isOptional = current->isOptional;
            } else if (const auto plainest = plainestType(column.type)) {
                attribute.type = *plainest;
                attribute.isOptional = true;
            } else {
                refuse("of a type no attribute has");
            }
            entity.attributes.push_back(std::move(attribute));
        }
        schema.push_back(std::move(entity));
    }

    const std::string kept =
        storelayout::metadataValue(metadata, storelayout::fingerprintKey).value_or(std::string());
    auto all = sharedEntities(schema);
    if (schemaFingerprint(storedSchemaText(all)) == kept) return schema;
    // A store of one configuration written then kept the whole model's fingerprint: the
    // entities of the other configurations as the opening model has them complete it.
    for (const auto& entity : model.entities()) {
        if (!storelayout::findFolded(schema, entity->name)) all.push_back(entity);
    }
    if (all.size() > schema.size() && schemaFingerprint(storedSchemaText(all)) == kept) {
        return schema;
    }
    throw StoreError(
        StoreError::incompatibleModel,
        storelayout::incompatibleModelMessage(where) +
            ": the store was written before stores kept their schema, and the fingerprint it "
            "kept does not confirm its tables read with this model's attribute types and "
            "optionality (an attribute changed its type or optionality where its column does "
            "not show it, or an entity of another configuration changed); the store was left as "
            "it was");
}

}  // namespace

std::vector<std::shared_ptr<const EntityDescription>> sharedEntities(
    const std::vector<EntityDescription>& entities) {
    std::vector<std::shared_ptr<const EntityDescription>> result;
    result.reserve(entities.size());
    for (const auto& entity : entities) {
        result.push_back(std::make_shared<const EntityDescription>(entity));
    }
    return result;
}

std::vector<EntityDescription> storedSchema(sqlite3* db, const std::string& where,
                                            const storelayout::Metadata& metadata,
                                            const ManagedObjectModel& model) {
    const auto text = storelayout::metadataValue(metadata, storelayout::schemaKey);
    std::optional<std::vector<EntityDescription>> schema;
    if (text && schemaFingerprint(*text) ==
                    storelayout::metadataValue(metadata, storelayout::fingerprintKey)) {
        schema = parseSchema(*text);
    }
    if (!schema) schema = schemaFromTables(db, where, metadata, model);
    for (const auto& entity : *schema) storelayout::checkColumns(db, entity, where);
    return std::move(*schema);
}

}  // namespace platform::storemigration
