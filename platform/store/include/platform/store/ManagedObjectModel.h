#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/formats/PropertyList.h"
#include "platform/store/AttributeValue.h"

namespace platform {

enum class AttributeType {
    integer16,
    integer32,
    integer64,
    double_,
    boolean,
    string,
    date,
    binaryData,
    uuid,
};

// The type's name in a model file: "integer16", "integer32", "integer64", "double", "boolean",
// "string", "date", "binaryData", "uuid".
std::string_view attributeTypeName(AttributeType type);
std::optional<AttributeType> attributeTypeNamed(std::string_view name);

// Whether the value may be stored in an attribute of this type: nil, or the type's own kind
// within its range.
bool valueFitsType(const AttributeValue& value, AttributeType type);

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::string;
    bool isOptional = true;
    AttributeValue defaultValue;  // what a new object starts with
};

struct EntityDescription {
    std::string name;
    // The class that represents the entity's objects (ManagedObjectClass::registerClass).
    std::string managedObjectClassName;
    std::vector<AttributeDescription> attributes;

    // The index of the attribute in `attributes`, or nullopt.
    std::optional<std::size_t> attributeIndex(std::string_view attributeName) const;
};

// What a store's rows depend on, as text: the entities by name, each with its attributes' names,
// types and optionality in declaration order ("E:Note;A:title:string:r;A:rank:integer32:o;").
// Stores keep it and its fingerprint to tell what changed when another model opens them.
std::string storedSchemaText(const std::vector<std::shared_ptr<const EntityDescription>>& entities);
// A stable 64-bit hash of the text, in hexadecimal.
std::string schemaFingerprint(std::string_view schemaText);

// Names that may reach SQL as identifiers: a letter, then letters, digits or underscores, at
// most 64 characters, and not one of SQLite's reserved "sqlite_" names.
bool isPlainIdentifier(std::string_view name);
// The name with ASCII letters in lower case: how SQL compares identifiers.
std::string foldedCase(std::string_view name);

// The entities a program stores, and named subsets of them (configurations). A model is
// immutable once made; contexts, stores and object IDs share it.
class ManagedObjectModel {
public:
    // Checks the names (StoreError invalidModel on a name that is not a plain identifier, a
    // duplicate entity or attribute (also one that differs only by case), a default of the wrong
    // type, a configuration naming an unknown entity).
    ManagedObjectModel(std::vector<EntityDescription> entities,
                       std::map<std::string, std::vector<std::string>> configurations = {});

    // The model held by a compiled model resource (<Name>.momd, a binary or XML property list);
    // nullptr when the file is missing, unreadable or not a valid model (why a file that was
    // read is not one is said on standard error).
    static std::shared_ptr<const ManagedObjectModel> load(const std::filesystem::path& url);

    // The model from its property-list form; throws StoreError invalidModel, also for a key it
    // does not read (a relationship, a parent entity, a constraint), naming it.
    static std::shared_ptr<const ManagedObjectModel> fromPropertyList(
        const PropertyListValue& value);
    // The property-list form that load() and fromPropertyList() read.
    PropertyListDictionary propertyList() const;

    const std::vector<std::shared_ptr<const EntityDescription>>& entities() const {
        return entities_;
    }
    std::shared_ptr<const EntityDescription> entity(std::string_view name) const;

    const std::map<std::string, std::vector<std::string>>& configurations() const {
        return configurations_;
    }
    // The entities of a configuration; every entity for nullopt. Throws StoreError invalidModel
    // for an unknown configuration name.
    std::vector<std::shared_ptr<const EntityDescription>> entities(
        const std::optional<std::string>& configuration) const;

    // The fingerprint of storedSchemaText() over every entity: entity names, attribute names,
    // types and optionality (not defaults, classes or configurations). A store keeps the one of
    // its own configuration's entities.
    const std::string& fingerprint() const { return fingerprint_; }

private:
    std::vector<std::shared_ptr<const EntityDescription>> entities_;
    std::map<std::string, std::vector<std::string>> configurations_;
    std::string fingerprint_;
};

}  // namespace platform
