/*
 * Bundles a model, a store coordinator on that model and a main-queue view context. It starts with
 * one SQLite store description named after the container in the per-user data directory.
 * loadPersistentStores adds each description's store to the coordinator in order and reports each
 * outcome, and one failure does not stop the remaining stores. Background contexts share the same
 * coordinator.
 */
#include "platform/store/PersistentContainer.h"

#include <cstdlib>

namespace platform {

PersistentContainer::PersistentContainer(std::string name,
                                         std::shared_ptr<const ManagedObjectModel> model)
    : name_(std::move(name)),
      model_(std::move(model)),
      coordinator_(std::make_shared<PersistentStoreCoordinator>(model_)),
      viewContext_(ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::mainQueue,
                                              coordinator_)) {
    PersistentStoreDescription description;
    // For example, a container named Notes gets Notes.sqlite inside defaultDirectoryURL().
    description.url = defaultDirectoryURL() / (name_ + ".sqlite");
    descriptions_.push_back(std::move(description));
}

PropertyListDictionary PersistentStoreDescription::effectiveOptions() const {
    // Explicitly given options win. The two migration flags are added only for keys the options do
    // not already set.
    PropertyListDictionary effective = options.value_or(PropertyListDictionary{});
    for (const auto& [key, value] :
         {std::pair{migratePersistentStoresAutomaticallyOption, shouldMigrateStoreAutomatically},
          std::pair{inferMappingModelAutomaticallyOption, shouldInferMappingModelAutomatically}}) {
        if (effective.find(key) == nullptr) effective.set(std::string(key), value);
    }
    return effective;
}

std::filesystem::path PersistentContainer::defaultDirectoryURL() {
    std::filesystem::path base;
    const char* configured = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is absolute. Otherwise the base is HOME/.local/share, or
    // /.local/share when HOME is unset.
    if (configured != nullptr && configured[0] == '/') {
        base = configured;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : "/") / ".local" / "share";
    }
    std::error_code error;
    // The directory is named after the running executable, read through /proc/self/exe. If that
    // link cannot be read, a fixed name is used instead.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return base / (error ? std::string("quillary") : program.filename().string());
}

void PersistentContainer::loadPersistentStores(
    const std::function<void(const PersistentStoreDescription&, std::exception_ptr)>& completion) {
    for (const auto& description : descriptions_) {
        std::exception_ptr failure;
        try {
            // Only SQLite stores get their parent directories created. An error thrown while
            // creating them is caught like any store failure.
            if (description.type == sqliteStoreType && description.url.has_parent_path()) {
                std::filesystem::create_directories(description.url.parent_path());
            }
            coordinator_->addPersistentStore(description.type, description.configuration,
                                             description.url, description.effectiveOptions());
        } catch (...) {
            failure = std::current_exception();
        }
        // Called once per description, with a null exception_ptr on success.
        if (completion) completion(description, failure);
    }
}

std::shared_ptr<ManagedObjectContext> PersistentContainer::newBackgroundContext() const {
    return ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::privateQueue,
                                      coordinator_);
}

}  // namespace platform
