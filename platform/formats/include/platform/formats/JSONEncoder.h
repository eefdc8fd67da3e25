#pragma once

#include "platform/formats/Codable.h"
#include "platform/formats/PropertyListEncoder.h"

namespace platform {

// Writes an encodable value as JSON text (UTF-8): keyed containers become objects (keys in the
// order written, or sorted), unkeyed ones arrays, nil null, data a Base64 text, a date its
// seconds since the reference date. The value is built by the property-list encoder first, so
// the same values are refused (EncodingError) and, as there, a string whose text is exactly
// "$null" stands for nil. A real that is not finite is refused too, as JSON has no text for it.
class JSONEncoder {
public:
    struct OutputFormatting {
        // Indented over several lines, two spaces a level.
        bool prettyPrinted = false;
        // Object keys in byte order.
        bool sortedKeys = false;
    };
    OutputFormatting outputFormatting;

    template <Encodable T>
    Data encode(const T& value) const {
        return serialize(PropertyListEncoder{}.encodeToPropertyList(value));
    }

private:
    Data serialize(const PropertyListValue& value) const;
};

}  // namespace platform
