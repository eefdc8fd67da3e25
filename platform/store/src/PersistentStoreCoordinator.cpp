#include "platform/store/PersistentStoreCoordinator.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "Sqlite.h"

namespace platform {

namespace {

constexpr std::string_view metadataTable = "_metadata";
constexpr int defaultBusyTimeoutMilliseconds = 5000;

// The SQL column type of an attribute type.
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
    return "BLOB";
}

bool isNumberText(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (text.empty()) return false;
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Pragma names are lower-case words with underscores; they are checked here, not trusted.
bool isPragmaName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
              (c >= '0' && c <= '9')))
            return false;
    }
    return !(name[0] >= '0' && name[0] <= '9');
}

struct ParsedOptions {
    bool readOnly = false;
    bool analyze = false;
    bool vacuum = false;
    std::vector<std::pair<std::string, std::string>> pragmas;  // name, checked SQL text of value
};

[[noreturn]] void refuseOption(const std::string& message) {
    throw StoreError(StoreError::invalidOption, message);
}

bool booleanOption(const PropertyListDictionary& options, std::string_view key) {
    const PropertyListValue* value = options.find(key);
    if (value == nullptr) return false;
    if (value->boolean() == nullptr)
        refuseOption("The option " + std::string(key) + " must be a boolean");
    return *value->boolean();
}

ParsedOptions parseOptions(const std::optional<PropertyListDictionary>& options) {
    ParsedOptions parsed;
    if (!options) return parsed;
    parsed.readOnly = booleanOption(*options, readOnlyPersistentStoreOption);
    parsed.analyze = booleanOption(*options, sqliteAnalyzeOption);
    parsed.vacuum = booleanOption(*options, sqliteManualVacuumOption);
    if (const PropertyListValue* pragmas = options->find(sqlitePragmasOption)) {
        const auto* dictionary = pragmas->dictionary();
        if (dictionary == nullptr) refuseOption("The pragmas option must be a dictionary");
        for (std::size_t index = 0; index < dictionary->size(); ++index) {
            const std::string& name = dictionary->keys()[index];
            if (!isPragmaName(name)) refuseOption("A pragma name is not a plain identifier");
            const PropertyListValue& value = dictionary->values()[index];
            std::string text;
            if (const auto* integer = value.integer()) {
                auto number = integer->signedValue();
                if (!number) refuseOption("The value of pragma " + name + " is out of range");
                text = std::to_string(*number);
            } else if (const auto* real = value.real()) {
                text = sectionText(*real);
                if (!isNumberText(text))
                    refuseOption("The value of pragma " + name + " is not a finite number");
            } else if (const auto* flag = value.boolean()) {
                text = *flag ? "1" : "0";
            } else if (const auto* string = value.string()) {
                if (!isNumberText(*string) && !isPragmaName(*string)) {
                    refuseOption("The value of pragma " + name +
                                 " is not a number or a plain identifier");
                }
                text = *string;
            } else {
                refuseOption("The value of pragma " + name +
                             " is not a number or a plain identifier");
            }
            parsed.pragmas.emplace_back(name, text);
        }
    }
    return parsed;
}

struct EntityStatements {
    sqlite::Statement insert;
    sqlite::Statement insertWithKey;
    sqlite::Statement update;
    sqlite::Statement remove;
    sqlite::Statement selectOne;
    sqlite::Statement selectAll;
};

std::string columnList(const EntityDescription& entity) {
    std::string columns;
    for (const auto& attribute : entity.attributes) {
        columns += ", " + sqlite::quoted(attribute.name);
    }
    return columns;
}

}  // namespace

struct PersistentStore::Impl {
    std::string type;
    std::filesystem::path url;
    std::optional<std::string> configuration;
    std::shared_ptr<const std::string> identifier;
    bool readOnly = false;
    std::vector<std::shared_ptr<const EntityDescription>> entities;
    sqlite3* db = nullptr;
    std::map<const EntityDescription*, EntityStatements> statements;

    ~Impl() {
        statements.clear();
        if (db != nullptr) sqlite3_close_v2(db);
    }

    bool holds(const EntityDescription& entity) const {
        return std::any_of(entities.begin(), entities.end(),
                           [&](const auto& candidate) { return candidate.get() == &entity; });
    }

    std::string where() const {
        return type == inMemoryStoreType ? std::string("the in-memory store")
                                         : "the store at " + url.string();
    }

    EntityStatements& statementsFor(const EntityDescription& entity) {
        auto found = statements.find(&entity);
        if (found != statements.end()) return found->second;
        const std::string table = sqlite::quoted(entity.name);
        const std::string columns = columnList(entity);
        std::string placeholders;
        std::string assignments;
        for (std::size_t index = 0; index < entity.attributes.size(); ++index) {
            placeholders += ", ?";
            assignments += ", " + sqlite::quoted(entity.attributes[index].name) + " = ?";
        }
        EntityStatements made;
        made.insert = sqlite::Statement(db, "INSERT INTO " + table + " (\"_version\"" + columns +
                                                ") VALUES (?" + placeholders + ")");
        made.insertWithKey =
            sqlite::Statement(db, "INSERT INTO " + table + " (\"_pk\", \"_version\"" + columns +
                                      ") VALUES (?, ?" + placeholders + ")");
        made.update = sqlite::Statement(
            db, "UPDATE " + table + " SET \"_version\" = ?" + assignments + " WHERE \"_pk\" = ?");
        made.remove = sqlite::Statement(db, "DELETE FROM " + table + " WHERE \"_pk\" = ?");
        made.selectOne = sqlite::Statement(
            db, "SELECT \"_pk\", \"_version\"" + columns + " FROM " + table + " WHERE \"_pk\" = ?");
        made.selectAll = sqlite::Statement(
            db, "SELECT \"_pk\", \"_version\"" + columns + " FROM " + table + " ORDER BY \"_pk\"");
        return statements.emplace(&entity, std::move(made)).first->second;
    }
};

PersistentStore::PersistentStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PersistentStore::~PersistentStore() = default;
const std::string& PersistentStore::type() const { return impl_->type; }
const std::filesystem::path& PersistentStore::url() const { return impl_->url; }
const std::optional<std::string>& PersistentStore::configurationName() const {
    return impl_->configuration;
}
const std::string& PersistentStore::identifier() const { return *impl_->identifier; }
bool PersistentStore::isReadOnly() const { return impl_->readOnly; }
const std::vector<std::shared_ptr<const EntityDescription>>& PersistentStore::entities() const {
    return impl_->entities;
}

PersistentStoreCoordinator::PersistentStoreCoordinator(
    std::shared_ptr<const ManagedObjectModel> model)
    : model_(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

std::vector<std::shared_ptr<PersistentStore>> PersistentStoreCoordinator::persistentStores() const {
    std::lock_guard lock(mutex_);
    return stores_;
}

namespace {

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db != nullptr) sqlite3_close_v2(db);
    }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

std::vector<std::string> tableNames(sqlite3* db, const std::string& where) {
    sqlite::Statement statement(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    std::vector<std::string> names;
    while (statement.step("Cannot read " + where, StoreError::storeOpenFailed)) {
        names.push_back(statement.text(0));
    }
    return names;
}

std::string entityList(const std::vector<std::shared_ptr<const EntityDescription>>& entities) {
    std::vector<std::string> names;
    for (const auto& entity : entities) names.push_back(entity->name);
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ",") + name;
    return list;
}

}  // namespace

std::shared_ptr<PersistentStore> PersistentStoreCoordinator::addPersistentStore(
    std::string_view type, const std::optional<std::string>& configuration,
    const std::filesystem::path& url, const std::optional<PropertyListDictionary>& options) {
    const bool inMemory = type == inMemoryStoreType;
    if (!inMemory && type != sqliteStoreType) {
        throw StoreError(StoreError::invalidOption,
                         "Unknown store type " +
                             std::string(isPlainIdentifier(type) ? type : "(not a plain name)"));
    }
    // Everything that can be refused without touching the file is refused first.
    const ParsedOptions parsed = parseOptions(options);
    auto impl = std::make_unique<PersistentStore::Impl>();
    impl->type = std::string(type);
    impl->url = url;
    impl->configuration = configuration;
    impl->readOnly = parsed.readOnly;
    impl->entities = model_->entities(configuration);
    const std::string where = impl->where();

    if (!inMemory && parsed.readOnly && !std::filesystem::exists(url)) {
        throw StoreError(StoreError::storeOpenFailed,
                         "Cannot open " + where + ": there is no such file");
    }
    Connection connection;
    const int flags =
        SQLITE_OPEN_NOMUTEX |
        (parsed.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const std::string path = inMemory ? std::string(":memory:") : url.string();
    const int opened = sqlite3_open_v2(path.c_str(), &connection.db, flags, nullptr);
    if (opened != SQLITE_OK) {
        throw sqlite::errorFor(opened, "Cannot open " + where, StoreError::storeOpenFailed);
    }
    sqlite3_extended_result_codes(connection.db, 1);
    // SQLite quietly opens a write-protected file read-only; a store meant for writing says so
    // now rather than at its first save.
    if (!parsed.readOnly && !inMemory && sqlite3_db_readonly(connection.db, "main") == 1) {
        throw StoreError(StoreError::storeReadOnly,
                         "Cannot open " + where + " for writing: the file is read-only");
    }
    sqlite3_busy_timeout(connection.db, defaultBusyTimeoutMilliseconds);
    for (const auto& [name, value] : parsed.pragmas) {
        // Only waiting for locks is set before the file is checked: it changes no file.
        if (name == "busy_timeout") {
            sqlite::execute(connection.db, "PRAGMA busy_timeout = " + value,
                            "Cannot set a pragma on " + where, StoreError::invalidOption);
        }
    }

    // Check what the file holds before anything is written to it.
    const std::vector<std::string> tables = tableNames(connection.db, where);
    const bool fresh = tables.empty();
    const std::string entities = entityList(impl->entities);
    if (fresh) {
        if (parsed.readOnly) {
            throw StoreError(StoreError::storeOpenFailed,
                             "Cannot open " + where + " read-only: it holds no store");
        }
        impl->identifier = std::make_shared<const std::string>(UUID().uuidString());
    } else {
        if (std::find(tables.begin(), tables.end(), metadataTable) == tables.end()) {
            throw StoreError(StoreError::storeOpenFailed,
                             "Cannot open " + where + ": it is not an object store");
        }
        std::map<std::string, std::string> metadata;
        sqlite::Statement read(connection.db, "SELECT key, value FROM \"_metadata\"");
        while (read.step("Cannot read " + where, StoreError::storeOpenFailed)) {
            metadata[read.text(0)] = read.text(1);
        }
        if (metadata["modelFingerprint"] != model_->fingerprint() ||
            metadata["entities"] != entities) {
            throw StoreError(StoreError::incompatibleModel,
                             "The model used to open " + where +
                                 " is incompatible with the one used to create it");
        }
        if (metadata["storeUUID"].empty()) {
            throw StoreError(StoreError::storeOpenFailed,
                             "Cannot open " + where + ": it has no identifier");
        }
        impl->identifier = std::make_shared<const std::string>(metadata["storeUUID"]);
    }

    const std::string pragmaWhat = "Cannot set a pragma on " + where;
    if (!inMemory && !parsed.readOnly) {
        sqlite::execute(connection.db, "PRAGMA journal_mode = WAL", pragmaWhat,
                        StoreError::storeOpenFailed);
        sqlite::execute(connection.db, "PRAGMA synchronous = FULL", pragmaWhat,
                        StoreError::storeOpenFailed);
    }
    for (const auto& [name, value] : parsed.pragmas) {
        sqlite::execute(connection.db, "PRAGMA " + sqlite::quoted(name) + " = " + value, pragmaWhat,
                        StoreError::invalidOption);
    }

    if (fresh) {
        const std::string what = "Cannot create " + where;
        sqlite::execute(connection.db, "BEGIN IMMEDIATE", what, StoreError::storeOpenFailed);
        try {
            sqlite::execute(
                connection.db,
                "CREATE TABLE \"_metadata\" (key TEXT PRIMARY KEY, value TEXT NOT NULL)", what,
                StoreError::storeOpenFailed);
            sqlite::Statement insert(connection.db,
                                     "INSERT INTO \"_metadata\" (key, value) VALUES (?, ?)");
            for (const auto& [key, value] :
                 {std::pair<std::string, std::string>{"storeUUID", *impl->identifier},
                  {"modelFingerprint", model_->fingerprint()},
                  {"entities", entities}}) {
                insert.reset();
                insert.bindText(1, key);
                insert.bindText(2, value);
                insert.step(what, StoreError::storeOpenFailed);
            }
            for (const auto& entity : impl->entities) {
                std::string sql =
                    "CREATE TABLE " + sqlite::quoted(entity->name) +
                    " (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT, \"_version\" INTEGER NOT NULL";
                for (const auto& attribute : entity->attributes) {
                    sql += ", " + sqlite::quoted(attribute.name) + " " +
                           std::string(columnType(attribute.type));
                }
                sql += ")";
                sqlite::execute(connection.db, sql, what, StoreError::storeOpenFailed);
            }
            sqlite::execute(connection.db, "COMMIT", what, StoreError::storeOpenFailed);
        } catch (...) {
            sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    if (!parsed.readOnly && parsed.analyze) {
        sqlite::execute(connection.db, "ANALYZE", "Cannot analyze " + where,
                        StoreError::storeOpenFailed);
    }
    if (!parsed.readOnly && parsed.vacuum) {
        sqlite::execute(connection.db, "VACUUM", "Cannot vacuum " + where,
                        StoreError::storeOpenFailed);
    }

    impl->db = connection.release();
    auto store = std::shared_ptr<PersistentStore>(new PersistentStore(std::move(impl)));
    std::lock_guard lock(mutex_);
    stores_.push_back(store);
    return store;
}

PersistentStore::Impl& PersistentStoreCoordinator::storeFor(const EntityDescription& entity) const {
    for (const auto& store : stores_) {
        if (store->impl_->holds(entity)) return *store->impl_;
    }
    throw StoreError(StoreError::noStore, "No store holds entity " + entity.name);
}

PersistentStore::Impl* PersistentStoreCoordinator::storeWithIdentifier(
    const std::string& identifier) const {
    for (const auto& store : stores_) {
        if (*store->impl_->identifier == identifier) return store->impl_.get();
    }
    return nullptr;
}

std::optional<ManagedObjectID> PersistentStoreCoordinator::managedObjectID(
    std::string_view uri) const {
    constexpr std::string_view scheme = "x-quillary-store://";
    if (!uri.starts_with(scheme)) return std::nullopt;
    uri.remove_prefix(scheme.size());
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string storeID(uri.substr(0, slash));
    uri.remove_prefix(slash + 1);
    const auto second = uri.find('/');
    if (second == std::string_view::npos || second + 2 > uri.size() || uri[second + 1] != 'p') {
        return std::nullopt;
    }
    const std::string_view entityName = uri.substr(0, second);
    const std::string_view keyText = uri.substr(second + 2);
    std::int64_t key = 0;
    auto [end, error] = std::from_chars(keyText.data(), keyText.data() + keyText.size(), key);
    if (error != std::errc() || end != keyText.data() + keyText.size() || key <= 0)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    PersistentStore::Impl* store = storeWithIdentifier(storeID);
    if (store == nullptr) return std::nullopt;
    for (const auto& entity : store->entities) {
        if (entity->name == entityName) return ManagedObjectID(entity, store->identifier, key);
    }
    return std::nullopt;
}

PersistentStoreCoordinator::Row PersistentStoreCoordinator::readRow(
    const sqlite::Statement& statement, const EntityDescription& entity) {
    Row row;
    row.key = statement.integer(0);
    row.version = statement.integer(1);
    row.values.reserve(entity.attributes.size());
    for (std::size_t index = 0; index < entity.attributes.size(); ++index) {
        row.values.push_back(
            statement.value(static_cast<int>(index) + 2, entity.attributes[index].type));
    }
    return row;
}

std::vector<PersistentStoreCoordinator::Row> PersistentStoreCoordinator::fetchRows(
    const std::shared_ptr<const EntityDescription>& entity,
    std::shared_ptr<const std::string>* storeIdentifier) {
    std::lock_guard lock(mutex_);
    PersistentStore::Impl& store = storeFor(*entity);
    *storeIdentifier = store.identifier;
    auto& statement = store.statementsFor(*entity).selectAll;
    statement.reset();
    std::vector<Row> rows;
    try {
        while (statement.step("Cannot fetch " + entity->name + " from " + store.where(),
                              StoreError::fetchFailed)) {
            rows.push_back(readRow(statement, *entity));
        }
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
    return rows;
}

std::optional<PersistentStoreCoordinator::Row> PersistentStoreCoordinator::fetchRow(
    const ManagedObjectID& id) {
    if (id.isTemporaryID()) return std::nullopt;
    std::lock_guard lock(mutex_);
    PersistentStore::Impl* store = storeWithIdentifier(id.storeIdentifier());
    if (store == nullptr || !store->holds(*id.entity())) return std::nullopt;
    auto& statement = store->statementsFor(*id.entity()).selectOne;
    statement.reset();
    statement.bindInteger(1, id.primaryKey());
    std::optional<Row> row;
    if (statement.step("Cannot fetch " + id.uriRepresentation(), StoreError::fetchFailed)) {
        row = readRow(statement, *id.entity());
    }
    statement.reset();
    return row;
}

namespace {

// Holds BEGIN IMMEDIATE on a set of stores and rolls back whatever was not committed.
class Transaction {
public:
    explicit Transaction(std::vector<PersistentStore::Impl*> stores) : stores_(std::move(stores)) {
        for (auto* store : stores_) {
            sqlite::execute(store->db, "BEGIN IMMEDIATE", "Cannot save to " + store->where(),
                            StoreError::storeSaveFailed);
            begun_.push_back(store);
        }
    }
    ~Transaction() {
        for (auto* store : begun_) sqlite3_exec(store->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        for (auto* store : stores_) {
            sqlite::execute(store->db, "COMMIT", "Cannot save to " + store->where(),
                            StoreError::storeSaveFailed);
            std::erase(begun_, store);
        }
    }

private:
    std::vector<PersistentStore::Impl*> stores_;
    std::vector<PersistentStore::Impl*> begun_;
};

}  // namespace

void PersistentStoreCoordinator::save(std::vector<InsertChange>& inserts,
                                      std::vector<UpdateChange>& updates,
                                      const MergePolicy& policy) {
    std::lock_guard lock(mutex_);
    std::vector<PersistentStore::Impl*> touched;
    auto touch = [&](const EntityDescription& entity) -> PersistentStore::Impl& {
        PersistentStore::Impl& store = storeFor(entity);
        if (store.readOnly) {
            throw StoreError(StoreError::storeReadOnly, "Cannot save " + entity.name + " to " +
                                                            store.where() + ": it is read-only");
        }
        if (std::find(touched.begin(), touched.end(), &store) == touched.end())
            touched.push_back(&store);
        return store;
    };
    for (auto& insert : inserts) touch(*insert.entity);
    for (auto& update : updates) {
        PersistentStore::Impl* store = storeWithIdentifier(update.id.storeIdentifier());
        if (store == nullptr) {
            throw StoreError(StoreError::noStore,
                             "No store holds " + update.id.uriRepresentation());
        }
        touch(*update.id.entity());
    }
    if (touched.empty()) return;

    Transaction transaction(touched);

    // Optimistic locking: every changed row must still have the version the context read.
    std::vector<MergeConflict> conflicts;
    std::vector<std::size_t> conflictIndex;
    for (std::size_t index = 0; index < updates.size(); ++index) {
        auto& update = updates[index];
        PersistentStore::Impl& store = storeFor(*update.id.entity());
        auto& select = store.statementsFor(*update.id.entity()).selectOne;
        select.reset();
        select.bindInteger(1, update.id.primaryKey());
        std::optional<Row> row;
        if (select.step("Cannot save " + update.id.uriRepresentation(),
                        StoreError::storeSaveFailed)) {
            row = readRow(select, *update.id.entity());
        }
        select.reset();
        if (row && row->version == update.version) continue;
        MergeConflict conflict;
        conflict.objectID = update.id;
        conflict.objectDeleted = update.deleted;
        conflict.objectValues = *update.values;
        conflict.cachedValues = *update.cached;
        if (row) {
            conflict.persistedValues = std::move(row->values);
            conflict.persistedVersion = row->version;
        }
        conflicts.push_back(std::move(conflict));
        conflictIndex.push_back(index);
    }
    if (!conflicts.empty()) {
        policy.resolve(conflicts);
        std::vector<ManagedObjectID> unresolved;
        for (const auto& conflict : conflicts) {
            if (conflict.resolution == MergeConflict::Resolution::unresolved)
                unresolved.push_back(conflict.objectID);
        }
        if (!unresolved.empty()) throw MergeConflictError(std::move(unresolved));
    }

    std::vector<MergeConflict*> conflictOf(updates.size(), nullptr);
    for (std::size_t index = 0; index < conflicts.size(); ++index) {
        conflictOf[conflictIndex[index]] = &conflicts[index];
    }
    for (std::size_t index = 0; index < updates.size(); ++index) {
        auto& update = updates[index];
        const EntityDescription& entity = *update.id.entity();
        const std::string what = "Cannot save " + update.id.uriRepresentation();
        EntityStatements& statements = storeFor(entity).statementsFor(entity);
        MergeConflict* conflict = conflictOf[index];
        const std::vector<AttributeValue>* values = update.values;
        std::int64_t baseVersion = update.version;
        bool rowExists = true;
        if (conflict != nullptr) {
            update.resolution = conflict->resolution;
            rowExists = conflict->persistedValues.has_value();
            baseVersion = conflict->persistedVersion;
            if (conflict->resolution == MergeConflict::Resolution::keepStore) {
                update.finalValues = *conflict->persistedValues;
                update.finalVersion = conflict->persistedVersion;
                continue;
            }
            if (conflict->resolution == MergeConflict::Resolution::drop) continue;
            values = &conflict->resolvedValues;
        }
        if (update.deleted) {
            statements.remove.reset();
            statements.remove.bindInteger(1, update.id.primaryKey());
            statements.remove.step(what, StoreError::storeSaveFailed);
            statements.remove.reset();
            continue;
        }
        update.finalValues = *values;
        update.finalVersion = baseVersion + 1;
        auto& statement = rowExists ? statements.update : statements.insertWithKey;
        statement.reset();
        int parameter = 1;
        if (!rowExists) statement.bindInteger(parameter++, update.id.primaryKey());
        statement.bindInteger(parameter++, update.finalVersion);
        for (const auto& value : *values) statement.bind(parameter++, value);
        if (rowExists) statement.bindInteger(parameter++, update.id.primaryKey());
        statement.step(what, StoreError::storeSaveFailed);
        statement.reset();
    }
    for (auto& insert : inserts) {
        PersistentStore::Impl& store = storeFor(*insert.entity);
        auto& statement = store.statementsFor(*insert.entity).insert;
        statement.reset();
        statement.bindInteger(1, 1);
        int parameter = 2;
        for (const auto& value : *insert.values) statement.bind(parameter++, value);
        statement.step("Cannot save a new " + insert.entity->name, StoreError::storeSaveFailed);
        statement.reset();
        insert.assignedID =
            ManagedObjectID(insert.entity, store.identifier, sqlite3_last_insert_rowid(store.db));
    }
    transaction.commit();
}

std::vector<std::int64_t> PersistentStoreCoordinator::deleteRows(
    const EntityDescription& entity, const std::vector<std::int64_t>& keys) {
    std::lock_guard lock(mutex_);
    PersistentStore::Impl& store = storeFor(entity);
    if (store.readOnly) {
        throw StoreError(StoreError::storeReadOnly, "Cannot delete " + entity.name + " from " +
                                                        store.where() + ": it is read-only");
    }
    Transaction transaction({&store});
    auto& statement = store.statementsFor(entity).remove;
    std::vector<std::int64_t> deleted;
    for (std::int64_t key : keys) {
        statement.reset();
        statement.bindInteger(1, key);
        statement.step("Cannot delete " + entity.name, StoreError::storeSaveFailed);
        if (sqlite3_changes(store.db) > 0) deleted.push_back(key);
    }
    statement.reset();
    transaction.commit();
    return deleted;
}

}  // namespace platform
