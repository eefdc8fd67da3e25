#include "Corvalo/OptionalUnwrap.h"

#include "Corvalo/FatalError.h"

namespace corvalo::detail {

void fatalUnwrap(const std::string& message, std::source_location location) {
    fatalError(std::string{location.file_name()} + ":" + std::to_string(location.line()) + " - " +
               message);
}

}  // namespace corvalo::detail
