#pragma once

#include <cstddef>

#include "platform/base/Data.h"
#include "platform/base/PropertyList.h"
#include "platform/base/PropertyListConversion.h"

// Property-list files and bytes, binary or XML, through libplist.
//
// What libplist carries, and how the gaps are closed (libplist 2.2):
//   - Integers: it keeps every integer as 64 unsigned bits and writes them as 8-byte signed
//     integers, so negative numbers round-trip; a value above INT64_MAX is written in the
//     16-byte unsigned form, which readers take as unsigned. Reading tells the two forms apart.
//   - Dates: seconds since 2001-01-01 as a double in the file, but its interface takes whole
//     seconds in 32 bits and microseconds. A date is written rounded to the microsecond; a
//     date outside the 32-bit range of seconds, or one that is not finite, is refused. Dates are
//     read exactly from the stored double.
//   - Strings: UTF-8 without NUL characters; other strings (and dictionary keys) are refused.
//   - UID values (keyed archives) have no place in the value model: such bytes are refused.
// Refusals throw PropertyListError; no message carries the bytes or values it refused.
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

}  // namespace platform
