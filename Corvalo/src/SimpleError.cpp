#include "Corvalo/SimpleError.h"

#include <tuple>
#include <utility>

#include "Corvalo/HashCombine.h"

namespace corvalo {

SimpleError::SimpleError(std::string message, std::optional<std::string> userRecoverySuggestion,
                         std::source_location location)
    : SimpleError(std::move(message), std::move(userRecoverySuggestion), location.line(),
                  location.function_name(), location.file_name()) {}

SimpleError::SimpleError(std::string message, std::optional<std::string> userRecoverySuggestion,
                         std::int64_t line, std::string function, std::string file)
    : message(std::move(message)),
      userRecoverySuggestion(std::move(userRecoverySuggestion)),
      line(line),
      function(std::move(function)),
      file(std::move(file)) {}

std::string SimpleError::description() const { return "SimpleError: '" + message + "'"; }

std::string SimpleError::debugDescription() const {
    return description() + " in " + file + ":" + std::to_string(line) + " - " + function;
}

std::optional<std::string> SimpleError::recoverySuggestion() const {
    if (userRecoverySuggestion) {
        return userRecoverySuggestion;
    }
    return "Please provide the developer with a screenshot of this error. " + file + ":" +
           std::to_string(line) + " " + function;
}

bool operator==(const SimpleError& lhs, const SimpleError& rhs) {
    return std::tie(lhs.message, lhs.userRecoverySuggestion, lhs.line, lhs.function, lhs.file) ==
           std::tie(rhs.message, rhs.userRecoverySuggestion, rhs.line, rhs.function, rhs.file);
}

}  // namespace corvalo

std::size_t std::hash<corvalo::SimpleError>::operator()(const corvalo::SimpleError& error) const {
    using corvalo::hashCombine;
    std::size_t hash = hashCombine(0, error.message);
    hash = error.userRecoverySuggestion
               ? hashCombine(hashCombine(hash, std::size_t{1}), *error.userRecoverySuggestion)
               : hashCombine(hash, std::size_t{0});
    hash = hashCombine(hash, error.line);
    hash = hashCombine(hash, error.function);
    return hashCombine(hash, error.file);
}
