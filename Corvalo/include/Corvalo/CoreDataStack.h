#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Corvalo/CoreDataStackConfiguration.h"
#include "Corvalo/MutexLock.h"
#include "platform/values/Error.h"
#include "platform/values/URL.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/MergePolicy.h"
#include "platform/store/PersistentContainer.h"

namespace corvalo {

// The key of a long-lived context in a stack's registry.
struct ContextKey {
    std::string rawValue;

    // "coredatastack.contextkey.main": the container's main (view) context.
    static const ContextKey main;
    // "coredatastack.contextkey.global": one background context shared by all users of a stack.
    static const ContextKey global;

    friend bool operator==(const ContextKey&, const ContextKey&) = default;
};

}  // namespace corvalo

template <>
struct std::hash<corvalo::ContextKey> {
    std::size_t operator()(const corvalo::ContextKey& key) const noexcept {
        return std::hash<std::string>{}(key.rawValue);
    }
};

namespace corvalo {

// What the stack throws of its own.
class CoreDataStackError : public platform::Error {
public:
    struct NoCoreDataModel {
        platform::URL atPath;
    };
    struct NoContextRegistered {
        ContextKey forKey;
    };
    struct CantFindObjectModel {
        platform::URL at;
    };
    struct ContainerAlreadyConfigured {};
    struct CoreDataStackNeverConfigured {};
    using Case = std::variant<NoCoreDataModel, NoContextRegistered, CantFindObjectModel,
                              ContainerAlreadyConfigured, CoreDataStackNeverConfigured>;

    explicit CoreDataStackError(Case errorCase) : case_(std::move(errorCase)) {}
    const Case& errorCase() const { return case_; }
    template <class C>
    const C* as() const {
        return std::get_if<C>(&case_);
    }

    // "CoreDataStack.Error.<case>", with the case's URL or key in parentheses.
    std::string description() const override;
    std::string domain() const override { return "CoreDataStack.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(case_.index()); }

private:
    Case case_;
};

// Owns one persistent container for a program: builds it lazily (or at construction) from its
// configuration, hands out the main context and background contexts with the configured merge
// policies, keeps a registry of long-lived contexts, saves contexts, and wipes the stored
// objects of registered classes, announcing each wipe on the default notification centre.
//
// Every container access, build, configuration write and registry operation takes one lock
// shared by all stacks of the process (containerLock), so builds never run at the same time. A
// custom store procedure runs under that lock and must not call into any stack.
class CoreDataStack {
public:
    using Configuration = CoreDataStackConfiguration;
    using Error = CoreDataStackError;

    // Posted with the stack as object and user information "ResetType" = the ManagedObjectClass.
    static constexpr std::string_view didResetRegisteredTypeNotification =
        "corvalo.didResetRegisteredTypeNotification";
    // Posted with the stack as object after a reset of the registered classes, also a failed one.
    static constexpr std::string_view didResetRegisteredTypesNotification =
        "corvalo.didResetRegisteredTypesNotification";
    static constexpr std::string_view resetTypeKey = "ResetType";

    // Throws the reachability check's error, or noCoreDataModel for a model URL that does not
    // reach a file; with configureContainerImmediately, also the build's error.
    explicit CoreDataStack(Configuration configuration, bool configureContainerImmediately = false);
    // The configuration of the model URL with the default store option.
    explicit CoreDataStack(const platform::URL& modelURL,
                           bool configureContainerImmediately = false);
    // The model resource "<modelName>.momd" of the main bundle; OptionalError<URL> when missing.
    static std::unique_ptr<CoreDataStack> fromModelName(std::string_view modelName,
                                                        bool configureContainerImmediately = false);

    CoreDataStack(const CoreDataStack&) = delete;
    CoreDataStack& operator=(const CoreDataStack&) = delete;
    ~CoreDataStack();

    // The process-wide lock of every stack's container and registry. Not recursive.
    static MutexLock& containerLock();

    Configuration configuration() const;
    // Kept only while no container exists; afterwards the write prints "Warning: Trying to update
    // CoreDataStack configuration AFTER container has already been configured!" and is dropped.
    void setConfiguration(Configuration configuration);
    void modifyConfiguration(const std::function<void(Configuration&)>& change);

    // The container, built on first use. A build failure stops the process with its
    // description: use containerOrThrow where it may fail.
    std::shared_ptr<platform::PersistentContainer> container();
    std::shared_ptr<platform::PersistentContainer> containerOrThrow();
    // The container's view context (building it as container() does).
    std::shared_ptr<platform::ManagedObjectContext> mainContext();
    // A new, unregistered background context with the configured background merge policy.
    std::shared_ptr<platform::ManagedObjectContext> newBackgroundContext();

    // Builds, stores and returns a new container; the caller holds containerLock. A failure
    // stores nothing.
    std::shared_ptr<platform::PersistentContainer> buildContainer();
    // buildContainer under containerLock, also when a container exists.
    void configureContainer();

    std::unordered_map<ContextKey, std::shared_ptr<platform::ManagedObjectContext>>
    consistentContexts() const;
    // The context registered under the key; when there is none, the given context, or a new
    // background context (its merge policy left alone), is registered and returned.
    std::shared_ptr<platform::ManagedObjectContext> consistentContext(
        std::shared_ptr<platform::ManagedObjectContext> registering, const ContextKey& key);
    // The same with a container of the caller's, who holds containerLock.
    std::shared_ptr<platform::ManagedObjectContext> consistentContext(
        std::shared_ptr<platform::ManagedObjectContext> registering, const ContextKey& key,
        platform::PersistentContainer& container);
    // coreDataStackNeverConfigured before the first build. The main key is never removed: the
    // line "Cannot deregister main (view) context" is printed instead.
    void deregisterContext(const ContextKey& key);
    // coreDataStackNeverConfigured before the first build, noContextRegistered for a free key.
    std::shared_ptr<platform::ManagedObjectContext> registeredContext(const ContextKey& key);

    std::vector<platform::ManagedObjectClass> registeredModels() const;
    // Adds the class unless it is registered already (its first place stays).
    void registerModel(const platform::ManagedObjectClass& cls);
    template <class T>
    void registerModel() {
        registerModel(platform::ManagedObjectClass::of<T>());
    }

    // Saves the context on its queue, every time. With a merge policy type, the save runs under
    // that shared policy and the context gets back whatever policy it had before, also after a
    // failure. A failure is printed as "error saving context: <error>" and then thrown.
    void save(platform::ManagedObjectContext& context,
              std::optional<platform::MergePolicyType> mergePolicy = std::nullopt);

    // Deletes every stored object of the class with a batch delete, merges the deletion into a
    // new background context and the main context, then posts didResetRegisteredTypeNotification
    // (also when the delete failed, before its error is thrown).
    void resetRegisteredType(const platform::ManagedObjectClass& cls);
    // resetRegisteredType for each registered class in order; the first failure stops the loop.
    // didResetRegisteredTypesNotification is posted at the end either way.
    void resetRegisteredTypes();

private:
    // Gets or builds the container; containerLock held.
    std::shared_ptr<platform::PersistentContainer> containerLocked();
    void batchDelete(const platform::ManagedObjectClass& cls,
                     platform::ManagedObjectContext& context);

    Configuration configuration_;
    std::shared_ptr<platform::PersistentContainer> containerStore_;
    std::unordered_map<ContextKey, std::shared_ptr<platform::ManagedObjectContext>>
        consistentContexts_;
    std::vector<platform::ManagedObjectClass> registeredModels_;
    mutable MutexLock registeredModelLock_;
};

}  // namespace corvalo
