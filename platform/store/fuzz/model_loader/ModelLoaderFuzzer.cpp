// Model files come from outside the program: whatever bytes they hold, loading must end in a
// model whose every name is a plain identifier, or in a refusal, never in a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/formats/PropertyListSerialization.h"
#include "platform/store/ManagedObjectModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::shared_ptr<const platform::ManagedObjectModel> model;
    try {
        model = platform::ManagedObjectModel::fromPropertyList(
            platform::parsePropertyList(platform::Data(bytes, size)));
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& entity : model->entities()) {
        if (!platform::isPlainIdentifier(entity->name)) std::abort();
        for (const auto& attribute : entity->attributes) {
            if (!platform::isPlainIdentifier(attribute.name)) std::abort();
            if (!platform::valueFitsType(attribute.defaultValue, attribute.type)) std::abort();
        }
    }
    // The written form reads back as the same model.
    auto again = platform::ManagedObjectModel::fromPropertyList(model->propertyList());
    if (again->fingerprint() != model->fingerprint()) std::abort();
    return 0;
}
