/*
 * Validates and holds the schema of stored entities: each entity's name, class name and typed
 * attributes with optionality and defaults, plus named configurations listing subsets of entities.
 * fromPropertyList reads a property list strictly, refusing unknown keys and mistyped members with
 * an invalidModel StoreError. It then hands the entities to the constructor, which checks names
 * and configurations, freezes each entity into a shared const description and derives a
 * fingerprint from a canonical schema text. propertyList writes the model back in the same layout,
 * and load reads one from a file, turning failure into a null result.
 */
#include "platform/store/ManagedObjectModel.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>

#include "FetchOrder.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/store/StoreError.h"

namespace platform {

namespace {

// One table serves both attributeTypeName and attributeTypeNamed. These names appear in model
// property lists and in the schema text, so renaming one changes the fingerprint of every model
// that uses it.
constexpr std::pair<AttributeType, std::string_view> typeNames[] = {
    {AttributeType::integer16, "integer16"}, {AttributeType::integer32, "integer32"},
    {AttributeType::integer64, "integer64"}, {AttributeType::double_, "double"},
    {AttributeType::boolean, "boolean"},     {AttributeType::string, "string"},
    {AttributeType::date, "date"},           {AttributeType::binaryData, "binaryData"},
    {AttributeType::uuid, "uuid"},
};

// Every validation failure goes through here, so callers see a single error kind, invalidModel,
// with a message that says where the failure is.
[[noreturn]] void refuse(const std::string& message) {
    throw StoreError(StoreError::invalidModel, message);
}

// A key the loader does not read would be dropped without a word, and what it says (a
// relationship, a parent entity, a uniqueness constraint) would not hold: it is refused, named.
void refuseUnknownKeys(const PropertyListDictionary& dictionary,
                       std::initializer_list<std::string_view> known, const std::string& where) {
    for (const auto& key : dictionary.keys()) {
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        // Named when it is a short line of printable text, as keys of models are.
        const bool printable = key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
                                   // Bytes 0x80 and above fail this test whether char is signed or
                                   // unsigned. A key with control or non-ASCII bytes is therefore
                                   // reported only as "a key".
                                   return c >= 0x20 && c < 0x7f;
                               });
        refuse(where + " has " + (printable ? "the key \"" + key + "\"" : "a key") +
               ", which the store does not support");
    }
}

const PropertyListValue& member(const PropertyListDictionary& dictionary, std::string_view key,
                                PropertyListKind kind, const std::string& where) {
    // A missing key and a key of the wrong kind both refuse with the same message. Callers can
    // therefore dereference the typed accessor of the result without checking it.
    const PropertyListValue* value = dictionary.find(key);
    if (value == nullptr || value->kind() != kind) {
        refuse(where + " needs \"" + std::string(key) + "\" as " + std::string(describeKind(kind)));
    }
    return *value;
}

AttributeValue defaultFromPropertyList(const PropertyListValue& value, AttributeType type,
                                       const std::string& where) {
    AttributeValue result;
    // Takes the first property-list kind that matches. If signedValue gives nothing, the result
    // stays nil. Arrays and dictionaries also leave it nil, and a nil result is refused below.
    if (const auto* integer = value.integer()) {
        if (auto number = integer->signedValue()) result = *number;
    } else if (const auto* real = value.real()) {
        result = *real;
    } else if (const auto* flag = value.boolean()) {
        result = *flag;
    } else if (const auto* text = value.string()) {
        result = *text;
    } else if (const auto* date = value.date()) {
        result = *date;
    } else if (const auto* data = value.data()) {
        result = *data;
    }
    // A property list may hold a whole number for a double default, such as 3 rather than 3.0, so
    // it is widened here to pass the double check. The reverse is not done: 3.0 for an integer
    // attribute is refused.
    if (type == AttributeType::double_) {
        if (const auto* number = std::get_if<std::int64_t>(&result)) {
            result = static_cast<double>(*number);
        }
    }
    // Unlike the constructor's check, nil is refused here, because a present "default" key must
    // give a value. No branch produces a UUID, so any default on a uuid attribute ends up here.
    if (isNil(result) || !valueFitsType(result, type)) {
        refuse(where + " has a default of another type");
    }
    return result;
}

// Turns an attribute value into a property-list value for writing. A UUID becomes its raw bytes as
// data. Nil would become false, but propertyList never passes nil.
PropertyListValue defaultToPropertyList(const AttributeValue& value) {
    struct Convert {
        PropertyListValue operator()(const std::monostate&) const { return false; }
        PropertyListValue operator()(std::int64_t number) const { return number; }
        PropertyListValue operator()(double number) const { return number; }
        PropertyListValue operator()(bool flag) const { return flag; }
        PropertyListValue operator()(const std::string& text) const { return text; }
        PropertyListValue operator()(const Date& date) const { return date; }
        PropertyListValue operator()(const Data& data) const { return data; }
        PropertyListValue operator()(const UUID& uuid) const {
            return Data(uuid.bytes().data(), uuid.bytes().size());
        }
    };
    return std::visit(Convert{}, value);
}

}  // namespace

// Builds the canonical text that the fingerprint hashes. For example, entity Note with a required
// string attribute title gives "E:Note;A:title:string:r;".
std::string storedSchemaText(const std::vector<std::shared_ptr<const EntityDescription>>& entities) {
    std::vector<const EntityDescription*> sorted;
    for (const auto& entity : entities) sorted.push_back(entity.get());
    // Sorting by name makes the text independent of entity declaration order. Attributes keep
    // their declared order, so reordering attributes does change the text. Class names, defaults
    // and configurations are left out, so changing them keeps the fingerprint.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
    std::string canonical;
    for (const auto* entity : sorted) {
        canonical += "E:" + entity->name + ";";
        for (const auto& attribute : entity->attributes) {
            canonical += "A:" + attribute.name + ":" +
                         std::string(attributeTypeName(attribute.type)) +
                         (attribute.isOptional ? ":o;" : ":r;");
        }
    }
    return canonical;
}

// 64-bit FNV-1a: stable across runs and machines, which std::hash is not required to be.
std::string schemaFingerprint(std::string_view schemaText) {
    // These are the 64-bit FNV-1a offset basis and prime. Each byte is XORed in before the
    // multiply, and the multiply wraps modulo 2^64.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : schemaText) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    // The buffer holds 16 hex digits plus the terminator. %016llx pads with zeros, so a
    // fingerprint is always 16 characters.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string_view attributeTypeName(AttributeType type) {
    for (const auto& [candidate, name] : typeNames) {
        if (candidate == type) return name;
    }
    // Reached only for an AttributeType value that is not in the table.
    return "unknown";
}

std::optional<AttributeType> attributeTypeNamed(std::string_view name) {
    for (const auto& [type, candidate] : typeNames) {
        if (candidate == name) return type;
    }
    return std::nullopt;
}

bool valueFitsType(const AttributeValue& value, AttributeType type) {
    // Nil fits every type, which lets attributes without a default pass the constructor's check.
    if (isNil(value)) return true;
    const auto* integer = std::get_if<std::int64_t>(&value);
    switch (type) {
        // All integer types take an int64 and are narrowed by range. For example, 40000 fits
        // integer32 but not integer16, and an int64 never fits double.
        case AttributeType::integer16:
            return integer && *integer >= std::numeric_limits<std::int16_t>::min() &&
                   *integer <= std::numeric_limits<std::int16_t>::max();
        case AttributeType::integer32:
            return integer && *integer >= std::numeric_limits<std::int32_t>::min() &&
                   *integer <= std::numeric_limits<std::int32_t>::max();
        case AttributeType::integer64:
            return integer != nullptr;
        case AttributeType::double_:
            return std::holds_alternative<double>(value);
        case AttributeType::boolean:
            return std::holds_alternative<bool>(value);
        case AttributeType::string:
            return std::holds_alternative<std::string>(value);
        case AttributeType::date:
            return std::holds_alternative<Date>(value);
        case AttributeType::binaryData:
            return std::holds_alternative<Data>(value);
        case AttributeType::uuid:
            return std::holds_alternative<UUID>(value);
    }
    // Reached only for a type value outside the enumerators.
    return false;
}

// Compares names exactly, case included, and returns the attribute's position in declaration
// order.
std::optional<std::size_t> EntityDescription::attributeIndex(std::string_view attributeName) const {
    for (std::size_t index = 0; index < attributes.size(); ++index) {
        if (attributes[index].name == attributeName) return index;
    }
    return std::nullopt;
}

std::string foldedCase(std::string_view name) {
    std::string folded(name);
    // Folds byte by byte with std::tolower under the current C locale. The cast to unsigned char
    // keeps negative bytes out of tolower's defined range.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

// Accepts an ASCII letter followed by letters, digits or underscores, up to 64 characters. For
// example, note_2 passes, but 2note and my-note do not.
bool isPlainIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(name[0])) return false;
    for (char c : name) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    // SQLite reserves the sqlite_ prefix for its own tables, so the prefix is refused in any case.
    // substr clamps short names, so "sql" is compared whole and passes.
    return foldedCase(name.substr(0, 7)) != "sqlite_";
}

ManagedObjectModel::ManagedObjectModel(
    std::vector<EntityDescription> entities,
    std::map<std::string, std::vector<std::string>> configurations)
    : configurations_(std::move(configurations)) {
    // SQL does not tell identifiers apart by case, so neither may names that become tables and
    // columns.
    std::set<std::string> entityNames;
    // Exact names catch plain duplicates with a clear message first. Folded names then catch
    // clashes by case only, such as Note and note.
    std::set<std::string> foldedEntityNames;
    for (auto& entity : entities) {
        if (!isPlainIdentifier(entity.name)) refuse("An entity name is not a plain identifier");
        if (!entityNames.insert(entity.name).second) {
            refuse("Entity " + entity.name + " is declared twice");
        }
        if (!foldedEntityNames.insert(foldedCase(entity.name)).second) {
            refuse("Entity " + entity.name + " differs from another entity only by case");
        }
        std::set<std::string> attributeNames;
        for (const auto& attribute : entity.attributes) {
            if (!isPlainIdentifier(attribute.name)) {
                refuse("Entity " + entity.name +
                       " has an attribute name that is not a plain identifier");
            }
            // Only folded attribute names are kept, so an exact duplicate and a case variant get
            // the same message.
            if (!attributeNames.insert(foldedCase(attribute.name)).second) {
                refuse("Entity " + entity.name + " declares " + attribute.name +
                       " twice (names that differ only by case are the same)");
            }
            // Nil defaults pass this check. A non-nil default must fit its type, so 70000 on an
            // integer16 attribute is refused.
            if (!valueFitsType(attribute.defaultValue, attribute.type)) {
                refuse("Attribute " + entity.name + "." + attribute.name +
                       " has a default of another type");
            }
        }
        // An empty class name becomes the entity name before the entity is moved into a const
        // shared description, which cannot be changed afterwards.
        if (entity.managedObjectClassName.empty()) entity.managedObjectClassName = entity.name;
        entities_.push_back(std::make_shared<const EntityDescription>(std::move(entity)));
    }
    // Configurations are checked only after all entities are known, so a configuration may name an
    // entity declared after it. Repeated members within one configuration are accepted.
    for (const auto& [name, members] : configurations_) {
        for (const auto& member : members) {
            if (!entityNames.contains(member)) {
                refuse("Configuration " + name + " names an unknown entity");
            }
        }
    }
    // Computed last, from the frozen entities, so the fingerprint covers exactly what the model
    // holds.
    fingerprint_ = schemaFingerprint(storedSchemaText(entities_));
}

// A linear lookup by exact name that returns null for an unknown name.
std::shared_ptr<const EntityDescription> ManagedObjectModel::entity(std::string_view name) const {
    for (const auto& entity : entities_) {
        if (entity->name == name) return entity;
    }
    return nullptr;
}

std::vector<std::shared_ptr<const EntityDescription>> ManagedObjectModel::entities(
    const std::optional<std::string>& configuration) const {
    // Without a configuration, every entity is returned in declaration order. With one, its
    // members come back in their listed order. The constructor checked every member name, so no
    // null enters the result.
    if (!configuration) return entities_;
    auto found = configurations_.find(*configuration);
    if (found == configurations_.end()) {
        refuse("The model has no configuration named " + *configuration);
    }
    std::vector<std::shared_ptr<const EntityDescription>> result;
    for (const auto& name : found->second) result.push_back(entity(name));
    return result;
}

// Reads the layout propertyList writes. Checks here cover only shape and kinds. Name rules,
// duplicates and configuration membership are left to the constructor called at the end.
std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::fromPropertyList(
    const PropertyListValue& value) {
    const auto* root = value.dictionary();
    if (root == nullptr) refuse("A model is a dictionary");
    refuseUnknownKeys(*root, {"entities", "configurations"}, "The model");
    std::vector<EntityDescription> entities;
    for (const auto& entityValue :
         *member(*root, "entities", PropertyListKind::array, "A model").array()) {
        const auto* entityDictionary = entityValue.dictionary();
        if (entityDictionary == nullptr) refuse("An entity is a dictionary");
        EntityDescription entity;
        entity.name =
            *member(*entityDictionary, "name", PropertyListKind::string, "An entity").string();
        // The name is read before unknown keys are checked, so an unknown-key refusal can name the
        // entity.
        const std::string where = "Entity " + entity.name;
        refuseUnknownKeys(*entityDictionary, {"name", "class", "attributes"}, where);
        if (const auto* className = entityDictionary->find("class")) {
            if (className->string() == nullptr) refuse(where + " needs \"class\" as a string");
            entity.managedObjectClassName = *className->string();
        }
        for (const auto& attributeValue :
             *member(*entityDictionary, "attributes", PropertyListKind::array, where).array()) {
            const auto* attributeDictionary = attributeValue.dictionary();
            if (attributeDictionary == nullptr)
                refuse(where + " has an attribute that is not a dictionary");
            AttributeDescription attribute;
            attribute.name =
                *member(*attributeDictionary, "name", PropertyListKind::string, where).string();
            const std::string attributeWhere = where + " attribute " + attribute.name;
            refuseUnknownKeys(*attributeDictionary, {"name", "type", "optional", "default"},
                              attributeWhere);
            auto type = attributeTypeNamed(
                *member(*attributeDictionary, "type", PropertyListKind::string, attributeWhere)
                     .string());
            if (!type) refuse(attributeWhere + " has an unknown type");
            attribute.type = *type;
            // When "optional" is absent, isOptional keeps its initial value.
            if (const auto* optional = attributeDictionary->find("optional")) {
                if (optional->boolean() == nullptr)
                    refuse(attributeWhere + " needs \"optional\" as a boolean");
                attribute.isOptional = *optional->boolean();
            }
            // The attribute type has already been read, so the default can be checked against it
            // here.
            if (const auto* defaultValue = attributeDictionary->find("default")) {
                attribute.defaultValue =
                    defaultFromPropertyList(*defaultValue, attribute.type, attributeWhere);
            }
            entity.attributes.push_back(std::move(attribute));
        }
        entities.push_back(std::move(entity));
    }
    std::map<std::string, std::vector<std::string>> configurations;
    if (const auto* configurationsValue = root->find("configurations")) {
        const auto* dictionary = configurationsValue->dictionary();
        if (dictionary == nullptr) refuse("\"configurations\" is a dictionary");
        // configurations is a std::map, so it holds the configurations ordered by name whatever
        // their order in the file.
        for (std::size_t index = 0; index < dictionary->size(); ++index) {
            const auto* members = dictionary->values()[index].array();
            if (members == nullptr) refuse("A configuration is an array of entity names");
            std::vector<std::string> names;
            for (const auto& name : *members) {
                if (name.string() == nullptr) refuse("A configuration is an array of entity names");
                names.push_back(*name.string());
            }
            configurations[dictionary->keys()[index]] = std::move(names);
        }
    }
    // The constructor still applies the name and configuration checks and may throw.
    return std::make_shared<const ManagedObjectModel>(std::move(entities),
                                                      std::move(configurations));
}

// Writes every key fromPropertyList reads. "optional" and "class" are always present, and
// "configurations" is written even when empty.
PropertyListDictionary ManagedObjectModel::propertyList() const {
    PropertyListArray entities;
    for (const auto& entity : entities_) {
        PropertyListArray attributes;
        for (const auto& attribute : entity->attributes) {
            PropertyListDictionary dictionary{
                {"name", attribute.name},
                {"type", attributeTypeName(attribute.type)},
                {"optional", attribute.isOptional},
            };
            // uuid defaults are left out because defaultFromPropertyList refuses any default on a
            // uuid attribute. A model written with one could not be read back.
            if (!isNil(attribute.defaultValue) && attribute.type != AttributeType::uuid) {
                dictionary.set("default", defaultToPropertyList(attribute.defaultValue));
            }
            attributes.push_back(std::move(dictionary));
        }
        entities.push_back(PropertyListDictionary{{"name", entity->name},
                                                  {"class", entity->managedObjectClassName},
                                                  {"attributes", std::move(attributes)}});
    }
    PropertyListDictionary configurations;
    for (const auto& [name, members] : configurations_) {
        PropertyListArray names(members.begin(), members.end());
        configurations.set(name, std::move(names));
    }
    return PropertyListDictionary{{"entities", std::move(entities)},
                                  {"configurations", std::move(configurations)}};
}

// A missing or unopenable file gives null with no report. A file larger than
// maximumPropertyListSize gives null once the total passes the limit, without reading the rest.
// Parse and model errors are reported and then also give null.
std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::load(
    const std::filesystem::path& url) {
    try {
        std::ifstream stream(url, std::ios::binary);
        if (!stream) return nullptr;
        std::vector<std::uint8_t> bytes;
        char buffer[65536];
        // The gcount test keeps the last partial chunk, which read() signals as a failure.
        while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
            bytes.insert(bytes.end(), buffer, buffer + stream.gcount());
            if (bytes.size() > maximumPropertyListSize) return nullptr;
        }
        return fromPropertyList(parsePropertyList(Data(std::move(bytes))));
    } catch (const std::exception&) {
        // The caller gets no model, only that there is none: why is said here.
        reportFailure("Loading the model " + url.string(), std::current_exception());
        return nullptr;
    }
}

}  // namespace platform
