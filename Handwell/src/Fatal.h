#pragma once

#include <string_view>

namespace handwell {

// Stops the process over a condition a sound system never reaches.
[[noreturn]] void fatalError(std::string_view message);

}  // namespace handwell
