#include "StoreMigration.h"

#include <algorithm>
#include <optional>

#include "Sqlite.h"
#include "StoreLayout.h"
#include "StoredSchema.h"
#include "platform/store/StoreError.h"

namespace platform::storemigration {

namespace {

using Entities = std::vector<std::shared_ptr<const EntityDescription>>;
using storelayout::findFolded;

// One difference between what the store holds and what it will hold for the model.
struct Difference {
    std::string text;
    bool inferable = true;
};

struct Step {
    std::string sql;
    std::optional<AttributeValue> value;  // bound to the statement's one parameter
};

// What opening the store for the model takes: the entities its tables will hold, what the model
// needs that they lack (or hold as another type), and the statements that add it.
struct Plan {
    std::vector<EntityDescription> target;
    std::vector<Difference> differences;
    std::vector<Step> steps;

    bool changesStore() const { return !steps.empty(); }
    bool refused() const {
        return std::any_of(differences.begin(), differences.end(),
                           [](const Difference& difference) { return !difference.inferable; });
    }
};

// The store keeps every entity and attribute it holds, also those the model lacks: a model
// without them may be a newer version that removed them or an older one that never had them (a
// user going back to a previous release, or running both at once), and nothing in the file or
// the model tells the two apart. Dropping them would destroy the newer version's data; kept,
// they cost the older version nothing, and a newer one finds them again.
//
// What the store records of its tables only ever grows: an entity or attribute is added with its
// table or column, as the version that added it declares it, and nothing a version lacks,
// spells otherwise, orders otherwise or declares optional or required otherwise is rewritten.
// So versions that share the file do not undo each other's record at every open (which would
// tell every other open coordinator that its model was changed), and an open that changes no
// table writes nothing. Whether a row holds a required value is the saving version's
// validation, whoever wrote the row: an older version leaves a newer one's attributes empty,
// and a required one with a default reads as its default.
Plan plan(sqlite3* db, const std::vector<EntityDescription>& stored, const Entities& entities) {
    Plan result;
    result.target = stored;
    auto differ = [&](std::string text, bool inferable = true) {
        result.differences.push_back({std::move(text), inferable});
    };
    for (const auto& entity : entities) {
        const EntityDescription* old = findFolded(stored, entity->name);
        if (old == nullptr) {
            differ("entity " + entity->name + " was added");
            result.steps.push_back({storelayout::createTableSQL(db, *entity), std::nullopt});
            result.target.push_back(*entity);
            continue;
        }
        EntityDescription& target = *findFolded(result.target, entity->name);
        const std::string table = sqlite::quoted(old->name);
        for (const auto& attribute : entity->attributes) {
            const std::string name = entity->name + "." + attribute.name;
            const AttributeDescription* was = findFolded(old->attributes, attribute.name);
            if (was != nullptr) {
                // The stored values are of the recorded type; read as another they would be
                // other values (an integer's bytes as a boolean, a double's as a date).
                if (was->type != attribute.type) {
                    differ(name + " changed type from " +
                               std::string(attributeTypeName(was->type)) + " to " +
                               std::string(attributeTypeName(attribute.type)),
                           false);
                }
                continue;
            }
            differ(name + " was added");
            // The column's default gives every existing row the value without rewriting them.
            const auto literal = storelayout::defaultLiteral(db, attribute);
            result.steps.push_back({"ALTER TABLE " + table + " ADD COLUMN " +
                                        storelayout::columnSQL(attribute, literal),
                                    std::nullopt});
            if (!isNil(attribute.defaultValue) && !literal) {
                result.steps.push_back(
                    {"UPDATE " + table + " SET " + sqlite::quoted(attribute.name) + " = ?",
                     attribute.defaultValue});
            }
            target.attributes.push_back(attribute);
        }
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

// Configurations of one model may share entities, and so a file: a store opens for any
// configuration whatever the configuration that created it, and adds what the configuration
// needs that it lacks, as for any other change of the model. What is refused is a store made
// for another configuration of the model that holds none of the opening configuration's
// entities: two descriptions' locations swapped, which would otherwise fill each file with the
// other's empty tables while the rows stay out of reach in the other file. A store of the
// model's default configuration, or of a configuration the opening model does not have
// (renamed or gone in its next version), or written before the configuration was recorded,
// tells nothing of a swap.
void checkConfiguration(const storelayout::Metadata& metadata, const Request& request) {
    const auto recorded = storelayout::metadataValue(metadata, storelayout::configurationKey);
    if (!recorded || recorded->empty() || request.configuration == *recorded ||
        !request.model->configurations().contains(*recorded)) {
        return;
    }
    const auto held = storelayout::listedEntities(metadata);
    for (const auto& entity : request.entities) {
        if (findFolded(held, entity->name)) return;
    }
    const std::string opening = request.configuration
                                    ? "configuration " + *request.configuration
                                    : std::string("the model's default configuration");
    throw StoreError(StoreError::incompatibleModel,
                     "Cannot open " + request.where + " for " + opening +
                         ": it holds none of its entities, and was made for configuration " +
                         *recorded + " of the model; the store was left as it was");
}

// What the store holds and what opening it for the model takes; nullopt when the store was
// written by exactly the configuration's entities (its tables checked).
std::optional<Plan> assess(const Request& request, const storelayout::Metadata& metadata) {
    checkConfiguration(metadata, request);
    auto value = [&](std::string_view key) {
        return storelayout::metadataValue(metadata, key).value_or(std::string());
    };
    if (value(storelayout::entitiesKey) == storelayout::entityList(request.entities)) {
        const std::string fingerprint = value(storelayout::fingerprintKey);
        // A store written before stores kept only their own entities' fingerprint carries the
        // whole model's.
        if (fingerprint == schemaFingerprint(storedSchemaText(request.entities)) ||
            fingerprint == request.model->fingerprint()) {
            for (const auto& entity : request.entities) {
                storelayout::checkColumns(request.db, *entity, request.where);
            }
            return std::nullopt;
        }
    }
    const auto stored = storedSchema(request.db, request.where, metadata, *request.model);
    return plan(request.db, stored, request.entities);
}

void refuseUninferable(const Plan& plan, const std::string& where) {
    if (const std::string refused = joined(plan.differences, true); !refused.empty()) {
        throw StoreError(StoreError::incompatibleModel,
                         "Cannot migrate " + where + " to the model automatically: " + refused +
                             "; the store was left as it was");
    }
}

// Brings the store to the plan's target, inside the caller's transaction. The configuration
// recorded stays the creator's.
void apply(const Plan& plan, const Request& request) {
    sqlite3* db = request.db;
    const std::string what = "Cannot migrate " + request.where;
    for (const auto& step : plan.steps) {
        sqlite::Statement statement(db, step.sql, what);
        if (step.value) {
            if (const int bound = statement.bind(1, *step.value); bound != SQLITE_OK) {
                throw sqlite::bindError(bound, what);
            }
        }
        while (statement.step(what, StoreError::storeOpenFailed)) {
        }
    }
    for (const auto& entity : plan.target) storelayout::checkColumns(db, entity, request.where);
    storelayout::writeMetadata(db, storelayout::schemaMetadata(sharedEntities(plan.target)), what);
}

}  // namespace

std::string open(const Request& request) {
    sqlite3* db = request.db;
    const std::string& where = request.where;
    auto fingerprint = [&] {
        return storelayout::metadataValue(storelayout::readMetadata(db, where),
                                          storelayout::fingerprintKey)
            .value_or(std::string());
    };
    // What the store holds is read in one transaction, so that its metadata and tables are of
    // one moment; only a store that must change is opened again for writing.
    std::optional<Plan> found;
    std::string held;
    sqlite::execute(db, "BEGIN", "Cannot read " + where, StoreError::storeOpenFailed);
    try {
        const auto metadata = storelayout::readMetadata(db, where);
        found = assess(request, metadata);
        held = storelayout::metadataValue(metadata, storelayout::fingerprintKey)
                   .value_or(std::string());
        sqlite::execute(db, "COMMIT", "Cannot read " + where, StoreError::storeOpenFailed);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (!found || (!found->changesStore() && !found->refused())) return held;
    if (!request.migrate) {
        throw StoreError(StoreError::incompatibleModel,
                         storelayout::incompatibleModelMessage(where) + ": " +
                             joined(found->differences, false) + " (" + request.notMigratedBecause +
                             ")");
    }
    refuseUninferable(*found, where);

    // Another process may have migrated the store meanwhile: what it holds is read again once
    // no one else can write it.
    const std::string what = "Cannot migrate " + where;
    sqlite::execute(db, "BEGIN IMMEDIATE", what, StoreError::storeOpenFailed);
    try {
        found = assess(request, storelayout::readMetadata(db, where));
        if (found) refuseUninferable(*found, where);
        if (found && found->changesStore()) apply(*found, request);
        held = fingerprint();
        sqlite::execute(db, "COMMIT", what, StoreError::storeOpenFailed);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return held;
}

std::optional<std::string> servedFingerprint(const Request& request) {
    const auto metadata = storelayout::readMetadata(request.db, request.where);
    try {
        const auto found = assess(request, metadata);
        if (found && (found->changesStore() || found->refused())) return std::nullopt;
    } catch (const StoreError& error) {
        if (error.code() != StoreError::incompatibleModel) throw;
        return std::nullopt;
    }
    return storelayout::metadataValue(metadata, storelayout::fingerprintKey)
        .value_or(std::string());
}

}  // namespace platform::storemigration
