#pragma once

#include <cstddef>

#include "platform/values/Data.h"
#include "platform/formats/PropertyList.h"
#include "platform/formats/PropertyListConversion.h"

// Property-list files and bytes, binary or XML, read and written by code of our own.
//
// - Reading takes bytes from anywhere (a file another program wrote, a damaged or hostile one):
//   it never recurses, checks every offset and count against the input, bounds nesting, and
//   bounds how many values and bytes shared objects may expand to. Anything else throws
//   PropertyListError.
// - Reading and writing accept the same values:
//   - Integers: any signed 64-bit number, and unsigned ones above INT64_MAX (written in the
//     16-byte form, which readers take as unsigned).
//   - Dates: seconds since 2001-01-01 from the year 1 to the year 9999, kept to the
//     microsecond in binary and to the second in XML.
//   - Strings and dictionary keys: UTF-8 without NUL characters.
//   - UID values, sets and nulls have no place in the value model and are refused.
// No message carries the bytes or values it refused.
namespace platform {

enum class PropertyListFormat { binary, xml };

// Bytes above this size are refused unread.
inline constexpr std::size_t maximumPropertyListSize = 64 * 1024 * 1024;
// Arrays and dictionaries nested deeper than this are refused.
inline constexpr std::size_t maximumPropertyListDepth = 512;

// The value as a property list in the given format.
Data serializePropertyList(const PropertyListValue& value,
                           PropertyListFormat format = PropertyListFormat::binary);

// The value held by binary or XML property-list bytes; the format found is stored in *format
// when given.
PropertyListValue parsePropertyList(const Data& bytes, PropertyListFormat* format = nullptr);

// The dictionary held by property-list bytes, leaving out each of its entries whose value (or
// anything inside it) or key cannot be held; how many were left out is stored in *dropped when
// given. Bytes that are no property list, or hold no dictionary, throw PropertyListError.
PropertyListDictionary parsePropertyListDictionary(const Data& bytes,
                                                   std::size_t* dropped = nullptr);

}  // namespace platform
