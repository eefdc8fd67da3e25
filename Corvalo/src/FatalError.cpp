#include "Corvalo/FatalError.h"

#include <cstdio>
#include <cstdlib>

namespace corvalo {

void fatalError(std::string_view message) {
    std::fflush(stdout);
    std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace corvalo
