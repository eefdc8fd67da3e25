#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "PropertyListBuilder.h"

namespace platform {

// The readers of the two property-list formats. Both walk their input with loops and a stack
// on the heap, never with recursion, check every offset and count against the input, and report
// what they find to the builder; malformed input throws PropertyListError.
bool looksLikeBinaryPropertyList(const std::uint8_t* bytes, std::size_t size);
void readBinaryPropertyList(const std::uint8_t* bytes, std::size_t size,
                            PropertyListBuilder& builder);
void readXmlPropertyList(const std::uint8_t* bytes, std::size_t size,
                         PropertyListBuilder& builder);

// UTF-8 for UTF-16 code units; false for an unpaired surrogate.
bool utf16ToUtf8(const std::uint16_t* units, std::size_t count, std::string& text);

}  // namespace platform
