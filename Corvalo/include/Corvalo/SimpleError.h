#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>

#include "platform/values/Error.h"

namespace corvalo {

// An error made from a message, carrying where it was made and, optionally, what the user may do
// about it. Equal when all fields are equal.
struct SimpleError : platform::Error {
    std::string message;
    std::optional<std::string> userRecoverySuggestion;
    std::int64_t line;
    std::string function;
    // Relative to the project when filled in by the compiler.
    std::string file;

    // Made here: the position is the caller's.
    explicit SimpleError(std::string message,
                         std::optional<std::string> userRecoverySuggestion = std::nullopt,
                         std::source_location location = std::source_location::current());
    SimpleError(std::string message, std::optional<std::string> userRecoverySuggestion,
                std::int64_t line, std::string function, std::string file);

    // "SimpleError: '<message>'"
    std::string description() const override;
    // "SimpleError: '<message>' in <file>:<line> - <function>"
    std::string debugDescription() const override;
    std::optional<std::string> errorDescription() const override { return description(); }
    std::optional<std::string> failureReason() const override { return debugDescription(); }
    // The user's suggestion, or a request to send the developer a screenshot, naming the position.
    std::optional<std::string> recoverySuggestion() const override;
    std::optional<std::string> helpAnchor() const override { return description(); }

    friend bool operator==(const SimpleError& lhs, const SimpleError& rhs);
};

}  // namespace corvalo

template <>
struct std::hash<corvalo::SimpleError> {
    std::size_t operator()(const corvalo::SimpleError& error) const;
};
