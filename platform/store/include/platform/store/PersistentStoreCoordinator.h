#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/formats/PropertyList.h"
#include "platform/values/Signal.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/MergePolicy.h"

namespace platform {

namespace sqlite {
class Statement;
}
class ManagedObjectContext;

// Store types.
inline constexpr std::string_view sqliteStoreType = "SQLite";
// SQLite's ":memory:" database; the URL it is added at is only recorded, never opened.
inline constexpr std::string_view inMemoryStoreType = "InMemory";

// Option keys of addPersistentStore.
// Read-only: the store is never written; on read-only media (a read-only directory or file
// system) it is read as it lies when no write-ahead log waits beside it.
inline constexpr std::string_view readOnlyPersistentStoreOption = "NSReadOnlyPersistentStoreOption";
// A dictionary of SQLite's settings pragmas (case does not matter) to their values: whole-number
// pragmas (cache_size, busy_timeout, user_version, mmap_size, page_size, ...) take integers,
// reals without a fraction or their text; boolean ones (foreign_keys, query_only, ...) take
// booleans, 0/1 or on/off, true/false, yes/no; synchronous, temp_store, auto_vacuum,
// locking_mode and secure_delete take their words (the first three also their numbers);
// journal_mode takes only WAL. Any other name or value is refused.
inline constexpr std::string_view sqlitePragmasOption = "NSSQLitePragmasOption";
// Both true: a store written by another version of the model is migrated to the opening one
// when the change needs no mapping (entities added; attributes added optional or with a default,
// made optional, or made required with a default), in one transaction; entities and attributes
// the opening model lacks stay in the file. Otherwise such a store is refused with an error
// naming what differs.
inline constexpr std::string_view migratePersistentStoresAutomaticallyOption =
    "NSMigratePersistentStoresAutomaticallyOption";
inline constexpr std::string_view inferMappingModelAutomaticallyOption =
    "NSInferMappingModelAutomaticallyOption";
inline constexpr std::string_view sqliteAnalyzeOption = "NSSQLiteAnalyzeOption";
inline constexpr std::string_view sqliteManualVacuumOption = "NSSQLiteManualVacuumOption";

// One attached store: a SQLite file (WAL, synchronous=FULL) or an in-memory database, with a
// table per entity of its configuration and a metadata table holding its UUID and the schema
// of those entities as the model that wrote it had them.
class PersistentStore {
public:
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    const std::string& type() const;
    const std::filesystem::path& url() const;
    const std::optional<std::string>& configurationName() const;
    const std::string& identifier() const;
    bool isReadOnly() const;
    const std::vector<std::shared_ptr<const EntityDescription>>& entities() const;

    struct Impl;

private:
    friend class PersistentStoreCoordinator;
    explicit PersistentStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Mediates between contexts and stores: it owns the stores' connections and serialises every
// read and write of them, so contexts on any queues can share it.
class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return model_; }

    // Opens (or creates) a store and attaches it. Throws StoreError naming the path:
    // invalidOption for options that are not accepted (checked before anything is opened),
    // storeOpenFailed for a file that is not a store of ours or cannot be opened (a path longer
    // than SQLite opens says so), incompatibleModel for a store written by another model that is
    // not migrated (naming what differs), for another configuration of the model, or whose
    // tables no longer have the columns it keeps, storeLocked while another writer holds it. A
    // store that fails is left untouched.
    std::shared_ptr<PersistentStore> addPersistentStore(
        std::string_view type, const std::optional<std::string>& configuration,
        const std::filesystem::path& url,
        const std::optional<PropertyListDictionary>& options = std::nullopt);

    std::vector<std::shared_ptr<PersistentStore>> persistentStores() const;

    // The ID of a permanent URI representation of an object in one of the stores, or nullopt.
    std::optional<ManagedObjectID> managedObjectID(std::string_view uri) const;

    // Emitted after every save that changed something, outside every lock, on the saving
    // context's queue.
    Signal<const ObjectChanges&, const ManagedObjectContext*>& didSave() { return didSave_; }

private:
    friend class ManagedObjectContext;

    struct Row {
        std::int64_t key = 0;
        std::int64_t version = 0;
        std::vector<AttributeValue> values;
    };
    struct InsertChange {
        std::shared_ptr<const EntityDescription> entity;
        const std::vector<AttributeValue>* values = nullptr;
        ManagedObjectID temporaryID;
        // Filled by the save: where it went, the ID it got, whether its store committed.
        PersistentStore::Impl* store = nullptr;
        ManagedObjectID assignedID;
        bool committed = false;
    };
    struct UpdateChange {
        ManagedObjectID id;
        std::int64_t version = 0;
        bool deleted = false;
        const std::vector<AttributeValue>* values = nullptr;
        const std::vector<AttributeValue>* cached = nullptr;
        // Filled by the save: the outcome, the values and version the object has afterwards,
        // and whether its store committed.
        PersistentStore::Impl* store = nullptr;
        MergeConflict::Resolution resolution = MergeConflict::Resolution::write;
        std::vector<AttributeValue> finalValues;
        std::int64_t finalVersion = 0;
        bool committed = false;
    };

    PersistentStore::Impl& storeFor(const EntityDescription& entity) const;  // mutex_ held
    PersistentStore::Impl* storeWithIdentifier(const std::string& identifier) const;
    static Row readRow(const sqlite::Statement& statement, const EntityDescription& entity);
    std::vector<Row> fetchRows(const std::shared_ptr<const EntityDescription>& entity,
                               std::shared_ptr<const std::string>* storeIdentifier);
    std::optional<Row> fetchRow(const ManagedObjectID& id);
    // The number of stored rows of the entity, leaving out the rows of the given IDs.
    std::size_t countRows(const EntityDescription& entity,
                          const std::vector<ManagedObjectID>& excluding);
    // Writes the changes with one transaction per store, committed one store after another.
    // Throws when the save fails; each change says whether its store committed, which happens
    // only when a later store fails to commit.
    void save(std::vector<InsertChange>& inserts, std::vector<UpdateChange>& updates,
              const MergePolicy& policy);
    // Deletes rows by key in one transaction; the keys that existed.
    std::vector<std::int64_t> deleteRows(const EntityDescription& entity,
                                         const std::vector<std::int64_t>& keys);

    std::shared_ptr<const ManagedObjectModel> model_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<PersistentStore>> stores_;
    Signal<const ObjectChanges&, const ManagedObjectContext*> didSave_;
};

}  // namespace platform
