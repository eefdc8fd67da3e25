#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string_view>

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/MergePolicy.h"

namespace corvalo {

// The context's merge policy as a merge policy type: the raw value of the first shared policy
// (0 to 4, in that order) that equals the context's policy, or nullopt for a policy that equals
// none of them.
std::optional<platform::MergePolicyType> mergePolicyType(
    const platform::ManagedObjectContext& context);

// Sets the shared policy of a raw value from 0 to 4. nullopt changes nothing; any other raw value
// changes nothing and prints "Unknown error policy - use `mergePolicy` for now. No change made.".
void setMergePolicyType(platform::ManagedObjectContext& context,
                        std::optional<platform::MergePolicyType> type);

// Reads the type once, lets `change` edit it and writes it back by the rules above.
void modifyMergePolicyType(
    platform::ManagedObjectContext& context,
    const std::function<void(std::optional<platform::MergePolicyType>&)>& change);

// Saves the context (every time, changes or not) and never throws: a failure is printed as
// "Error saving core data context (<line>:<location>) - <error>" and the context keeps its
// changes. Location and line default to the calling function and line.
void saveAndPrintError(platform::ManagedObjectContext& context,
                       std::string_view location = std::source_location::current().function_name(),
                       std::uint64_t line = std::source_location::current().line());

}  // namespace corvalo
