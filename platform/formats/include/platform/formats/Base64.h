#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The standard Base64 alphabet (RFC 4648, "+" and "/"), with "=" padding to whole groups of
// four: the form property lists and JSON carry data in.
std::string base64Encoded(std::span<const std::uint8_t> bytes);

// The bytes of a Base64 text in the standard alphabet. ASCII white space (space, tab, line
// feed, carriage return) anywhere is skipped, and "=" padding is optional but ends the data:
// a digit after it, or any other character, gives nothing.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

}  // namespace platform
