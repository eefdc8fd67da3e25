#include "Corvalo/CoreDataStack.h"

#include <exception>
#include <iostream>
#include <mutex>
#include <utility>

#include "Corvalo/FatalError.h"
#include "Corvalo/ManagedObjectContextAdditions.h"
#include "Corvalo/OptionalError.h"
#include "platform/system/NotificationCenter.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace corvalo {

const ContextKey ContextKey::main{"coredatastack.contextkey.main"};
const ContextKey ContextKey::global{"coredatastack.contextkey.global"};

std::string CoreDataStackError::description() const {
    struct Describe {
        std::string operator()(const NoCoreDataModel& c) const {
            return "noCoreDataModel(atPath: " + c.atPath.description() + ")";
        }
        std::string operator()(const NoContextRegistered& c) const {
            return "noContextRegistered(forKey: " + c.forKey.rawValue + ")";
        }
        std::string operator()(const CantFindObjectModel& c) const {
            return "cantFindObjectModel(at: " + c.at.description() + ")";
        }
        std::string operator()(const ContainerAlreadyConfigured&) const {
            return "containerAlreadyConfigured";
        }
        std::string operator()(const CoreDataStackNeverConfigured&) const {
            return "coreDataStackNeverConfigured";
        }
    };
    return "CoreDataStack.Error." + std::visit(Describe{}, case_);
}

MutexLock& CoreDataStack::containerLock() {
    // Shared by every stack and never destroyed, so stacks that outlive static destruction still
    // find it.
    static MutexLock* const lock = new MutexLock();
    return *lock;
}

CoreDataStack::CoreDataStack(Configuration configuration, bool configureContainerImmediately)
    : configuration_(std::move(configuration)) {
    if (!configuration_.modelURL.checkResourceIsReachable()) {
        throw Error(Error::NoCoreDataModel{configuration_.modelURL});
    }
    if (configureContainerImmediately) {
        std::lock_guard lock(containerLock());
        buildContainer();
    }
}

CoreDataStack::CoreDataStack(const platform::URL& modelURL, bool configureContainerImmediately)
    : CoreDataStack(Configuration(modelURL).with([](Configuration& configuration) {
          configuration.storeOption = StoreOption::defaultOption();
      }),
                    configureContainerImmediately) {}

std::unique_ptr<CoreDataStack> CoreDataStack::fromModelName(std::string_view modelName,
                                                            bool configureContainerImmediately) {
    auto url = mainBundleResourceURL(modelName, "momd");
    if (!url) throw OptionalError<platform::URL>::nilValue();
    return std::make_unique<CoreDataStack>(*url, configureContainerImmediately);
}

CoreDataStack::~CoreDataStack() = default;

CoreDataStack::Configuration CoreDataStack::configuration() const {
    std::lock_guard lock(containerLock());
    return configuration_;
}

void CoreDataStack::setConfiguration(Configuration configuration) {
    std::lock_guard lock(containerLock());
    if (containerStore_) {
        std::cout << "Warning: Trying to update CoreDataStack configuration AFTER container has "
                     "already been configured!"
                  << std::endl;
        return;
    }
    configuration_ = std::move(configuration);
}

void CoreDataStack::modifyConfiguration(const std::function<void(Configuration&)>& change) {
    auto configuration = this->configuration();
    change(configuration);
    setConfiguration(std::move(configuration));
}

std::shared_ptr<platform::PersistentContainer> CoreDataStack::containerLocked() {
    if (containerStore_) return containerStore_;
    return buildContainer();
}

std::shared_ptr<platform::PersistentContainer> CoreDataStack::containerOrThrow() {
    std::lock_guard lock(containerLock());
    return containerLocked();
}

std::shared_ptr<platform::PersistentContainer> CoreDataStack::container() {
    try {
        return containerOrThrow();
    } catch (...) {
        fatalError(platform::describe(std::current_exception()));
    }
}

std::shared_ptr<platform::ManagedObjectContext> CoreDataStack::mainContext() {
    return container()->viewContext();
}

std::shared_ptr<platform::ManagedObjectContext> CoreDataStack::newBackgroundContext() {
    auto context = container()->newBackgroundContext();
    setMergePolicyType(*context, configuration().newBackgroundContextDefaultMergePolicy);
    return context;
}

std::shared_ptr<platform::PersistentContainer> CoreDataStack::buildContainer() {
    const platform::URL modelURL = configuration_.modelURL;
    const StoreOption storeOption = configuration_.storeOption;

    auto model = platform::ManagedObjectModel::load(modelURL.fileSystemPath());
    if (!model) throw Error(Error::CantFindObjectModel{modelURL});

    auto name = modelURL.lastPathComponent();
    if (auto extension = modelURL.pathExtension(); !extension.empty()) {
        name.resize(name.size() - extension.size() - 1);
    }
    auto container = std::make_shared<platform::PersistentContainer>(name, model);

    if (storeOption.isSql() && !storeOption.sqlConfiguration()) {
        std::exception_ptr failure;
        container->loadPersistentStores(
            [&](const platform::PersistentStoreDescription&, std::exception_ptr error) {
                if (error && !failure) failure = error;
            });
        if (failure) {
            // The container is not stored or handed out: its store is missing.
            std::cout << "Failed to load persistent store: " << platform::describe(failure)
                      << std::endl;
            std::rethrow_exception(failure);
        }
    } else if (const auto& settings = storeOption.sqlConfiguration()) {
        container->persistentStoreCoordinator()->addPersistentStore(
            platform::sqliteStoreType, settings->modelConfiguration,
            settings->storeURL.fileSystemPath(), settings->storeOptions());
    } else if (storeOption.isCustom()) {
        storeOption.customProcedure()(*container);
    } else {
        container->persistentStoreCoordinator()->addPersistentStore(
            platform::inMemoryStoreType, std::nullopt,
            platform::URL::fileURL("/dev/null").fileSystemPath(), std::nullopt);
    }

    const auto& viewContext = container->viewContext();
    viewContext->setAutomaticallyMergesChangesFromParent(
        configuration_.mainContextAutomaticallyMergeChanges);
    setMergePolicyType(*viewContext, configuration_.mainContextDefaultMergePolicy);

    consistentContext(container->newBackgroundContext(), ContextKey::global, *container);
    if (auto global = consistentContexts_.find(ContextKey::global);
        global != consistentContexts_.end()) {
        setMergePolicyType(*global->second, configuration_.newBackgroundContextDefaultMergePolicy);
    }
    consistentContext(viewContext, ContextKey::main, *container);

    containerStore_ = container;
    return container;
}

void CoreDataStack::configureContainer() {
    std::lock_guard lock(containerLock());
    buildContainer();
}

std::unordered_map<ContextKey, std::shared_ptr<platform::ManagedObjectContext>>
CoreDataStack::consistentContexts() const {
    std::lock_guard lock(containerLock());
    return consistentContexts_;
}

std::shared_ptr<platform::ManagedObjectContext> CoreDataStack::consistentContext(
    std::shared_ptr<platform::ManagedObjectContext> registering, const ContextKey& key) {
    std::lock_guard lock(containerLock());
    auto container = containerLocked();
    return consistentContext(std::move(registering), key, *container);
}

std::shared_ptr<platform::ManagedObjectContext> CoreDataStack::consistentContext(
    std::shared_ptr<platform::ManagedObjectContext> registering, const ContextKey& key,
    platform::PersistentContainer& container) {
    if (auto existing = consistentContexts_.find(key); existing != consistentContexts_.end()) {
        return existing->second;
    }
    auto context = registering ? std::move(registering) : container.newBackgroundContext();
    consistentContexts_.emplace(key, context);
    return context;
}

void CoreDataStack::deregisterContext(const ContextKey& key) {
    std::lock_guard lock(containerLock());
    if (!containerStore_) throw Error(Error::CoreDataStackNeverConfigured{});
    if (key == ContextKey::main) {
        std::cout << "Cannot deregister main (view) context" << std::endl;
        return;
    }
    consistentContexts_.erase(key);
}

std::shared_ptr<platform::ManagedObjectContext> CoreDataStack::registeredContext(
    const ContextKey& key) {
    std::lock_guard lock(containerLock());
    if (!containerStore_) throw Error(Error::CoreDataStackNeverConfigured{});
    auto entry = consistentContexts_.find(key);
    if (entry == consistentContexts_.end()) throw Error(Error::NoContextRegistered{key});
    return entry->second;
}

std::vector<platform::ManagedObjectClass> CoreDataStack::registeredModels() const {
    return registeredModelLock_.withLock([&] { return registeredModels_; });
}

void CoreDataStack::registerModel(const platform::ManagedObjectClass& cls) {
    registeredModelLock_.withLock([&] {
        for (const auto& registered : registeredModels_) {
            if (registered == cls) return;
        }
        registeredModels_.push_back(cls);
    });
}

void CoreDataStack::save(platform::ManagedObjectContext& context,
                         std::optional<platform::MergePolicyType> mergePolicy) {
    // The policy object itself is remembered, so a policy of the caller's own comes back too.
    std::shared_ptr<const platform::MergePolicy> previous;
    if (mergePolicy) {
        previous = context.mergePolicy();
        setMergePolicyType(context, *mergePolicy);
    }
    std::exception_ptr failure;
    context.performAndWait([&] {
        try {
            context.save();
        } catch (...) {
            failure = std::current_exception();
            std::cout << "error saving context: " << platform::describe(failure) << std::endl;
        }
    });
    if (previous) context.setMergePolicy(previous);
    if (failure) std::rethrow_exception(failure);
}

void CoreDataStack::batchDelete(const platform::ManagedObjectClass& cls,
                                platform::ManagedObjectContext& context) {
    auto fetchRequest = platform::FetchRequest::of(cls);
    fetchRequest.resultType = platform::FetchResultType::managedObjectID;
    platform::BatchDeleteRequest request(std::move(fetchRequest));
    request.resultType = platform::BatchDeleteResultType::objectIDs;
    auto result = context.execute(request);
    if (result.resultType != platform::BatchDeleteResultType::objectIDs || !result.objectIDs) {
        return;
    }
    platform::ObjectChanges changes;
    changes.deleted = std::move(*result.objectIDs);
    platform::ManagedObjectContext::mergeChangesFromRemoteContextSave(
        changes, {context.shared_from_this(), mainContext()});
}

void CoreDataStack::resetRegisteredType(const platform::ManagedObjectClass& cls) {
    std::exception_ptr failure;
    try {
        auto context = containerOrThrow()->newBackgroundContext();
        context->performAndWait([&] { batchDelete(cls, *context); });
    } catch (...) {
        failure = std::current_exception();
    }
    platform::Notification notification{std::string(didResetRegisteredTypeNotification), this};
    notification.userInfo.emplace(std::string(resetTypeKey), cls);
    platform::NotificationCenter::defaultCenter().post(notification);
    if (failure) std::rethrow_exception(failure);
}

void CoreDataStack::resetRegisteredTypes() {
    std::exception_ptr failure;
    for (const auto& cls : registeredModels()) {
        try {
            resetRegisteredType(cls);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    platform::NotificationCenter::defaultCenter().post(didResetRegisteredTypesNotification, this);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace corvalo
