#pragma once

#include <string_view>

namespace quillary {

// Prints one line on standard output: the application's traces ("[Activation] ...") and the
// failures it lives with. Never give it key events or stored values.
void printLine(std::string_view line);

}  // namespace quillary
