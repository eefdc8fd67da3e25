#pragma once

#include <memory>

#include "platform/formats/Codable.h"
#include "platform/formats/PropertyListEncoder.h"
#include "platform/formats/PropertyListSerialization.h"

namespace platform {

// Reads a decodable value from property-list bytes, binary or XML (found from the bytes).
// Bytes that are no property list throw DecodingError::dataCorrupted, "The given data was not a
// valid property list."; the string "$null" reads as nil. A decoder holds no state; one may
// serve many threads.
class PropertyListDecoder {
public:
    template <Decodable T>
    T decode(const Data& bytes) const {
        return decodeFromPropertyList<T>(parse(bytes));
    }

    template <Decodable T>
    T decodeFromPropertyList(const PropertyListValue& value) const {
        const auto decoder = makeDecoder(value);
        return Coding<T>::decode(*decoder);
    }

    // The same for a type that takes a configuration for its decoding.
    template <class T, class Configuration>
        requires DecodableWithConfiguration<T, Configuration>
    T decode(const Data& bytes, const Configuration& configuration) const {
        return decodeFromPropertyList<T>(parse(bytes), configuration);
    }

    template <class T, class Configuration>
        requires DecodableWithConfiguration<T, Configuration>
    T decodeFromPropertyList(const PropertyListValue& value,
                             const Configuration& configuration) const {
        const auto decoder = makeDecoder(value);
        return T::decode(*decoder, configuration);
    }

private:
    PropertyListValue parse(const Data& bytes) const;
    std::unique_ptr<Decoder> makeDecoder(const PropertyListValue& value) const;
};

}  // namespace platform
