/*
 * Writes a property-list value as JSON text: toJSON maps each kind onto a nlohmann ordered_json
 * value, keeping dictionary keys in their stored order, and serialize dumps the result compactly
 * or indented by two spaces, with keys sorted when asked.
 */
#include "platform/formats/JSONEncoder.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/formats/Base64.h"

namespace platform {

namespace {

nlohmann::ordered_json toJSON(const PropertyListValue& value) {
    switch (value.kind()) {
        case PropertyListKind::boolean:
            return *value.boolean();
        case PropertyListKind::integer: {
            const PropertyListInteger& integer = *value.integer();
            // Non-negative integers go through the unsigned value, so those above INT64_MAX keep
            // their full size.
            if (integer.isNegative()) {
                return *integer.signedValue();
            }
            return *integer.unsignedValue();
        }
        case PropertyListKind::real:
            if (!std::isfinite(*value.real())) {
                // JSON has no infinity or NaN; the error carries an empty coding path.
                throw EncodingError::invalidValue(
                    {{}, "Unable to encode a non-finite number directly in JSON."});
            }
            return *value.real();
        case PropertyListKind::string:
            // The text that codes nil becomes JSON null.
            if (*value.string() == propertyListNullString) {
                return nullptr;
            }
            return *value.string();
        case PropertyListKind::data:
            // Data becomes base64 text, and a date becomes its seconds since the reference date as
            // a plain number.
            return base64Encoded(value.data()->bytes());
        case PropertyListKind::date:
            return value.date()->timeIntervalSinceReferenceDate();
        case PropertyListKind::array: {
            nlohmann::ordered_json array = nlohmann::ordered_json::array();
            for (const PropertyListValue& element : *value.array()) {
                array.push_back(toJSON(element));
            }
            return array;
        }
        case PropertyListKind::dictionary: {
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            const PropertyListDictionary& dictionary = *value.dictionary();
            for (std::size_t i = 0; i < dictionary.size(); ++i) {
                object[dictionary.keys()[i]] = toJSON(dictionary.values()[i]);
            }
            return object;
        }
    }
    return nullptr;
}

}  // namespace

Data JSONEncoder::serialize(const PropertyListValue& value) const {
    const nlohmann::ordered_json ordered = toJSON(value);
    // An indent of -1 makes nlohmann dump everything on one line.
    const int indent = outputFormatting.prettyPrinted ? 2 : -1;
    // nlohmann::json keeps its object keys sorted; ordered_json keeps them as written.
    const std::string text = outputFormatting.sortedKeys
                                 ? nlohmann::json::parse(ordered.dump()).dump(indent)
                                 : ordered.dump(indent);
    return Data::fromString(text);
}

}  // namespace platform
