#include "Corvalo/CoreDataStackConfiguration.h"

#include <filesystem>
#include <system_error>

#include "Corvalo/OptionalError.h"
#include "platform/system/MainBundle.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace corvalo {

std::optional<platform::PropertyListDictionary> SQLConfiguration::storeOptions() const {
    platform::PropertyListDictionary options;
    if (readOnly) options.set(std::string(platform::readOnlyPersistentStoreOption), *readOnly);
    if (pragmas) options.set(std::string(platform::sqlitePragmasOption), *pragmas);
    if (analyze) options.set(std::string(platform::sqliteAnalyzeOption), *analyze);
    if (vacuum) options.set(std::string(platform::sqliteManualVacuumOption), *vacuum);
    if (options.empty()) return std::nullopt;
    return options;
}

const StoreOption& StoreOption::defaultOption() {
    static const StoreOption option = sql();
    return option;
}

const std::optional<SQLConfiguration>& StoreOption::sqlConfiguration() const {
    static const std::optional<SQLConfiguration> none;
    const auto* sql = std::get_if<Sql>(&value_);
    return sql != nullptr ? sql->configuration : none;
}

const StoreOption::CustomProcedure& StoreOption::customProcedure() const {
    static const CustomProcedure none;
    const auto* custom = std::get_if<Custom>(&value_);
    return custom != nullptr ? custom->procedure : none;
}

CoreDataStackConfiguration CoreDataStackConfiguration::fromModelName(std::string_view modelName) {
    auto url = mainBundleResourceURL(modelName, "momd");
    if (!url) throw OptionalError<platform::URL>::nilValue();
    return CoreDataStackConfiguration(std::move(*url));
}

std::optional<platform::URL> mainBundleResourceURL(std::string_view name,
                                                   std::string_view extension) {
    auto file = platform::mainBundleLocation() / "Contents" / "Resources" /
                (std::string(name) + "." + std::string(extension));
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    return platform::URL::fileURL(file);
}

}  // namespace corvalo
