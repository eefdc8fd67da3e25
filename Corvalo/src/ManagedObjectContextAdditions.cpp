#include "Corvalo/ManagedObjectContextAdditions.h"

#include <cstdio>
#include <string>

namespace corvalo {

using platform::MergePolicy;
using platform::MergePolicyType;

std::optional<MergePolicyType> mergePolicyType(const platform::ManagedObjectContext& context) {
    const auto policy = context.mergePolicy();
    if (!policy) return std::nullopt;
    for (std::uint64_t raw = 0; raw <= 4; ++raw) {
        const auto type = static_cast<MergePolicyType>(raw);
        if (policy->isEqual(*MergePolicy::shared(type))) return type;
    }
    return std::nullopt;
}

void setMergePolicyType(platform::ManagedObjectContext& context,
                        std::optional<MergePolicyType> type) {
    if (!type) return;
    auto shared = MergePolicy::shared(*type);
    if (!shared) {
        std::printf("Unknown error policy - use `mergePolicy` for now. No change made.\n");
        std::fflush(stdout);
        return;
    }
    context.setMergePolicy(std::move(shared));
}

void modifyMergePolicyType(platform::ManagedObjectContext& context,
                           const std::function<void(std::optional<MergePolicyType>&)>& change) {
    auto type = mergePolicyType(context);
    change(type);
    setMergePolicyType(context, type);
}

void saveAndPrintError(platform::ManagedObjectContext& context, std::string_view location,
                       std::uint64_t line) {
    try {
        context.save();
    } catch (...) {
        const std::string text = "Error saving core data context (" + std::to_string(line) + ":" +
                                 std::string(location) + ") - " +
                                 platform::describe(std::current_exception());
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
}

}  // namespace corvalo
