#pragma once

#include "platform/formats/PropertyListConversion.h"

namespace corvalo {

// The types the preferences store keeps as property-list objects: strings, data, flags, dates,
// every integer and floating type, and optionals, arrays and string-keyed dictionaries of such
// types. A dictionary whose keys are not strings has no property-list form and is not admitted,
// so a key of such a type without a transform does not compile. The conversion rules are those
// of platform/formats/PropertyListConversion.h.
template <class T>
concept PropertyListCodable = platform::PropertyListConvertible<T>;

}  // namespace corvalo
