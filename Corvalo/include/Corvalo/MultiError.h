#pragma once

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/values/Error.h"

namespace corvalo {

// Several errors reported as one. Its texts always count with the plural word ("There were 1
// errors"), and its localized texts join the elements' own texts with blank lines, putting a
// fixed text in place of an element that offers none.
struct MultiError : platform::Error {
    std::vector<std::exception_ptr> errors;

    MultiError() = default;
    MultiError(std::initializer_list<std::exception_ptr> errors) : errors(errors) {}
    explicit MultiError(std::vector<std::exception_ptr> errors) : errors(std::move(errors)) {}

    // "MultiError: There were <n> errors"
    std::string description() const override;
    // The description, ": ", then each element's debug description as an error object (see
    // platform::NSError::from), separated by blank lines.
    std::string debugDescription() const override;
    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;
    std::optional<std::string> helpAnchor() const override;
};

}  // namespace corvalo
