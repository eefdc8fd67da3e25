#pragma once

#include <string_view>

namespace corvalo {

// Stops the process at once: writes "Fatal error: " and the message on standard error, then
// aborts. For states the program cannot continue from, never for bad input.
[[noreturn]] void fatalError(std::string_view message);

}  // namespace corvalo
