#pragma once

#include <functional>
#include <string_view>

#include "platform/formats/Codable.h"
#include "platform/formats/PropertyListSerialization.h"

namespace platform {

// The text that stands for nil in a coded property list, which has no null of its own. A string
// with exactly this text therefore decodes as nil.
inline constexpr std::string_view propertyListNullString = "$null";

// Writes an encodable value as a property list, binary unless outputFormat says XML.
// Keyed containers become dictionaries (keys in the order written), unkeyed ones arrays, nil the
// string "$null". A value the format cannot hold (text that is not UTF-8 or holds NUL, a date
// out of range) and a value that encodes nothing at all throw EncodingError::invalidValue
// with the coding path. An encoder holds only its settings; one may serve many threads.
class PropertyListEncoder {
public:
    PropertyListFormat outputFormat = PropertyListFormat::binary;

    template <Encodable T>
    Data encode(const T& value) const {
        return serialize(encodeToPropertyList(value));
    }

    // The value as a property-list value, without the bytes.
    template <Encodable T>
    PropertyListValue encodeToPropertyList(const T& value) const {
        return encodeTopLevel([&value](Encoder& encoder) { Coding<T>::encode(value, encoder); });
    }

private:
    PropertyListValue encodeTopLevel(const std::function<void(Encoder&)>& encode) const;
    Data serialize(const PropertyListValue& value) const;
};

}  // namespace platform
