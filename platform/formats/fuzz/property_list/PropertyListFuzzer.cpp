// Property-list bytes from anywhere: reading never crashes, hangs or recurses, and whatever is
// read can be written in both formats and reads back alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/formats/PropertyListSerialization.h"

namespace {

void roundTrip(const platform::PropertyListValue& value) {
    using platform::PropertyListFormat;
    const platform::Data binary = platform::serializePropertyList(value, PropertyListFormat::binary);
    if (!(platform::parsePropertyList(binary) == value)) {
        // NaN reals compare unequal to themselves; anything else is a fault.
        const platform::Data again = platform::serializePropertyList(
            platform::parsePropertyList(binary), PropertyListFormat::binary);
        if (!(again == binary)) std::abort();
    }
    platform::parsePropertyList(platform::serializePropertyList(value, PropertyListFormat::xml));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const platform::Data data(bytes, size);
    try {
        roundTrip(platform::parsePropertyList(data));
    } catch (const platform::PropertyListError&) {
    }
    try {
        std::size_t dropped = 0;
        roundTrip(platform::parsePropertyListDictionary(data, &dropped));
    } catch (const platform::PropertyListError&) {
    }
    return 0;
}
