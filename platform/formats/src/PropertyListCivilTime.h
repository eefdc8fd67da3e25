#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Dates of XML property lists: "YYYY-MM-DDTHH:MM:SSZ" in UTC, as seconds since 2001-01-01.
// Reading accepts a fraction of a second; writing gives whole seconds (rounded down).
std::optional<double> parseIso8601(std::string_view text);
std::string formatIso8601(double secondsSinceReferenceDate);

}  // namespace platform
