#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats/PropertyList.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace platform {

// How loadPersistentStores adds one store.
struct PersistentStoreDescription {
    std::string type = std::string(sqliteStoreType);
    std::optional<std::string> configuration;
    std::filesystem::path url;
    std::optional<PropertyListDictionary> options;
    // Added to the options as migratePersistentStoresAutomaticallyOption and
    // inferMappingModelAutomaticallyOption unless the options give those keys themselves: a
    // store written by an earlier model is migrated when that needs no mapping.
    bool shouldMigrateStoreAutomatically = true;
    bool shouldInferMappingModelAutomatically = true;

    // The options the store is added with.
    PropertyListDictionary effectiveOptions() const;
};

// A model, a coordinator, a main-queue view context and background contexts on demand.
class PersistentContainer {
public:
    // The container starts with one description: a SQLite file named "<name>.sqlite" in
    // defaultDirectoryURL().
    PersistentContainer(std::string name, std::shared_ptr<const ManagedObjectModel> model);

    // $XDG_DATA_HOME (when absolute, else ~/.local/share) / the program's bundle identifier,
    // which on this platform is the name of the running executable.
    static std::filesystem::path defaultDirectoryURL();

    const std::string& name() const { return name_; }
    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return model_; }
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const {
        return coordinator_;
    }

    std::vector<PersistentStoreDescription>& persistentStoreDescriptions() { return descriptions_; }

    // Adds a store for every description, synchronously, creating a SQLite file's directory when
    // missing; the completion gets each description with nullptr or the error of adding it.
    void loadPersistentStores(const std::function<void(const PersistentStoreDescription&,
                                                       std::exception_ptr)>& completion);

    // The main-queue context, made with the container.
    const std::shared_ptr<ManagedObjectContext>& viewContext() const { return viewContext_; }
    // A new private-queue context on the coordinator.
    std::shared_ptr<ManagedObjectContext> newBackgroundContext() const;

private:
    std::string name_;
    std::shared_ptr<const ManagedObjectModel> model_;
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::vector<PersistentStoreDescription> descriptions_;
    std::shared_ptr<ManagedObjectContext> viewContext_;
};

}  // namespace platform
