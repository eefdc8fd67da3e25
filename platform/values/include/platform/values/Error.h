#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace platform {

// The common base of every error the system throws. It carries the text facets a
// platform error answers: a plain and a debug description, and the localized set
// (error description, failure reason, recovery suggestion, help anchor), which an
// error offers only when it has something to say.
class Error : public std::exception {
public:
    Error() = default;
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;
    ~Error() override = default;

    virtual std::string description() const = 0;
    virtual std::string debugDescription() const { return description(); }

    virtual std::optional<std::string> errorDescription() const { return std::nullopt; }
    virtual std::optional<std::string> failureReason() const { return std::nullopt; }
    virtual std::optional<std::string> recoverySuggestion() const { return std::nullopt; }
    virtual std::optional<std::string> helpAnchor() const { return std::nullopt; }

    // The domain and code the error carries when handed to code that inspects
    // errors generically; the domain defaults to the error's type name.
    virtual std::string domain() const;
    virtual std::int64_t code() const { return 1; }

    // The description. The text lives in a per-thread buffer and stays valid until
    // the same thread asks any error for its text again.
    const char* what() const noexcept override;
};

// The description of any caught exception: an Error's own description, a standard
// exception's what(), or a fixed text for anything else.
std::string describe(const std::exception_ptr& error);

}  // namespace platform
