#include "Fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace handwell {

void fatalError(std::string_view message) {
    std::fprintf(stderr, "Fatal error: %s\n", std::string{message}.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace handwell
