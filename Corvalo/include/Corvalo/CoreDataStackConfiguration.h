#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Corvalo/Withable.h"
#include "platform/formats/PropertyList.h"
#include "platform/values/URL.h"
#include "platform/store/MergePolicy.h"
#include "platform/store/PersistentContainer.h"

namespace corvalo {

// Explicit settings of a SQLite store. An absent setting tells the store nothing about it (its
// own default holds); a present false is told as false.
struct SQLConfiguration : Withable<SQLConfiguration> {
    explicit SQLConfiguration(platform::URL storeURL) : storeURL(std::move(storeURL)) {}

    platform::URL storeURL;
    // The model configuration whose entities the store holds; absent: the model's default one.
    std::optional<std::string> modelConfiguration;
    std::optional<bool> readOnly;
    std::optional<platform::PropertyListDictionary> pragmas;
    std::optional<bool> analyze;
    std::optional<bool> vacuum;

    // The options the store is added with: exactly the present settings under the store's
    // option keys, or nullopt when none is present (no options at all, not an empty dictionary).
    std::optional<platform::PropertyListDictionary> storeOptions() const;
};

// Which persistent store a stack's container gets.
class StoreOption : public Withable<StoreOption> {
public:
    // Attaches or loads the new container's stores itself; what it throws reaches the caller.
    using CustomProcedure = std::function<void(platform::PersistentContainer&)>;

    // A SQLite store: without settings the container's own default store (a file named after
    // the container in its default directory), with settings the file and options they name.
    static StoreOption sql(std::optional<SQLConfiguration> configuration = std::nullopt) {
        return StoreOption(Sql{std::move(configuration)});
    }
    static StoreOption custom(CustomProcedure procedure) {
        return StoreOption(Custom{std::move(procedure)});
    }
    // An in-memory store, added at "/dev/null" with no configuration name and no options.
    static StoreOption inMemory() { return StoreOption(InMemory{}); }
    // sql without settings, made once.
    static const StoreOption& defaultOption();

    bool isSql() const { return std::holds_alternative<Sql>(value_); }
    bool isCustom() const { return std::holds_alternative<Custom>(value_); }
    bool isInMemory() const { return std::holds_alternative<InMemory>(value_); }
    // The settings of a sql option (nullopt for sql without settings and for the other cases).
    const std::optional<SQLConfiguration>& sqlConfiguration() const;
    // The procedure of a custom option; empty for the other cases.
    const CustomProcedure& customProcedure() const;

private:
    struct Sql {
        std::optional<SQLConfiguration> configuration;
    };
    struct Custom {
        CustomProcedure procedure;
    };
    struct InMemory {};
    explicit StoreOption(std::variant<Sql, Custom, InMemory> value) : value_(std::move(value)) {}

    std::variant<Sql, Custom, InMemory> value_;
};

// How a CoreDataStack builds its container. The stack reads it at each build and never changes
// it.
struct CoreDataStackConfiguration : Withable<CoreDataStackConfiguration> {
    // Every other field at its default: sql without settings, both merge policies the error
    // policy, automatic merging into the main context on.
    explicit CoreDataStackConfiguration(platform::URL modelURL) : modelURL(std::move(modelURL)) {}

    // The configuration for the model resource "<modelName>.momd" of the main bundle's
    // Resources; OptionalError<URL>::nilValue without a message when there is none.
    static CoreDataStackConfiguration fromModelName(std::string_view modelName);

    platform::URL modelURL;
    StoreOption storeOption = StoreOption::sql();
    platform::MergePolicyType mainContextDefaultMergePolicy = platform::MergePolicyType::error;
    bool mainContextAutomaticallyMergeChanges = true;
    platform::MergePolicyType newBackgroundContextDefaultMergePolicy =
        platform::MergePolicyType::error;
};

// The file URL of the main bundle's resource "<name>.<extension>" (in <bundle>/Contents/
// Resources), when that file exists. The name is used as it is.
std::optional<platform::URL> mainBundleResourceURL(std::string_view name,
                                                   std::string_view extension);

}  // namespace corvalo
