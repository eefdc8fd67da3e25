#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <typeinfo>

#include "Corvalo/TypeName.h"
#include "platform/values/Error.h"

namespace corvalo {

// The error raised when a value that must be present is absent. It has a single case, nilValue,
// which names the missing type, an optional explanation and the source position of the
// unwrapping call. Catch AnyOptionalError to handle it whatever the missing type.
class AnyOptionalError : public platform::Error {
public:
    // The missing type and its plain name ("String", "Int", a class's own name).
    const std::type_info& ofType() const { return *ofType_; }
    const std::string& typeName() const { return typeName_; }
    const std::optional<std::string>& message() const { return message_; }
    std::int64_t line() const { return line_; }
    // Relative to the project for positions filled in by the compiler.
    const std::string& file() const { return file_; }

    // Every facet is the same text: "OptionalError.nilValue of " and the type name, then " - "
    // and the message when there is one. The position stays out of the text.
    std::string description() const override;
    std::optional<std::string> errorDescription() const override { return description(); }
    std::optional<std::string> failureReason() const override { return description(); }
    std::optional<std::string> recoverySuggestion() const override { return description(); }
    std::optional<std::string> helpAnchor() const override { return description(); }
    std::string domain() const override { return "corvalo::OptionalError"; }
    // The index of its one case.
    std::int64_t code() const override { return 0; }

protected:
    AnyOptionalError(const std::type_info& ofType, std::string typeName,
                     std::optional<std::string> message, std::int64_t line, std::string file);

private:
    const std::type_info* ofType_;
    std::string typeName_;
    std::optional<std::string> message_;
    std::int64_t line_;
    std::string file_;
};

template <class T>
class OptionalError final : public AnyOptionalError {
public:
    static OptionalError nilValue(std::optional<std::string> message, std::int64_t line,
                                  std::string file) {
        return OptionalError{std::move(message), line, std::move(file)};
    }

    static OptionalError nilValue(std::optional<std::string> message = std::nullopt,
                                  std::source_location location = std::source_location::current()) {
        return OptionalError{std::move(message), location.line(), location.file_name()};
    }

private:
    OptionalError(std::optional<std::string> message, std::int64_t line, std::string file)
        : AnyOptionalError(typeid(T), corvalo::typeName<T>(), std::move(message), line,
                           std::move(file)) {}
};

}  // namespace corvalo
