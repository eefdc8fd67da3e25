#include "Corvalo/OptionalUnwrap.h"

#include "Corvalo/FatalError.h"

namespace corvalo::detail {

void fatalUnwrap(const std::string& message, platform::SourceLocation location) {
    fatalError(std::string{location.file_name()} + ":" + std::to_string(location.line()) + " - " +
               message);
}

}  // namespace corvalo::detail
