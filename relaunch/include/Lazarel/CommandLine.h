#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Lazarel/Lazarel.h"

namespace lazarel {

// The exit status of a command line that cannot be used (sysexits' EX_USAGE).
inline constexpr int usageExitStatus = 64;

// What a command line comes to: the command to run, or the status to exit with at once after
// the help (on `out`) or a usage error with the usage (on `err`) has been printed.
using ParsedCommandLine = std::variant<Lazarel, int>;

// Reads "--watch-pid <pid> --app <path>" (in any order, each also as "--name=value") and the
// help option "-h"/"--help". `arguments` excludes the program's name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                   std::ostream& err);

// A process id written in decimal: an optional sign and digits, nothing else (no spaces, no
// hexadecimal or octal prefixes; leading zeros are decimal), within 32 signed bits.
std::optional<std::int32_t> parseProcessID(std::string_view text);

}  // namespace lazarel
