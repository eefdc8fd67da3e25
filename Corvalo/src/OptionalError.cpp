#include "Corvalo/OptionalError.h"

#include <utility>

namespace corvalo {

AnyOptionalError::AnyOptionalError(const std::type_info& ofType, std::string typeName,
                                   std::optional<std::string> message, std::int64_t line,
                                   std::string file)
    : ofType_(&ofType),
      typeName_(std::move(typeName)),
      message_(std::move(message)),
      line_(line),
      file_(std::move(file)) {}

std::string AnyOptionalError::description() const {
    std::string text = "OptionalError.nilValue of " + typeName_;
    if (message_) {
        text += " - " + *message_;
    }
    return text;
}

}  // namespace corvalo
