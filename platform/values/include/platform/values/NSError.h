#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "platform/values/Error.h"

namespace platform {

// The platform's generic error object: a domain text, an integer code and a dictionary of
// texts. Code that inspects errors generically converts any error into one with from().
class NSError : public Error {
public:
    // The user-info keys of the localized texts.
    static constexpr const char* localizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* localizedFailureReasonKey = "NSLocalizedFailureReason";
    static constexpr const char* localizedRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";
    static constexpr const char* helpAnchorKey = "NSHelpAnchor";

    NSError(std::string domain, std::int64_t code,
            std::map<std::string, std::string> userInfo = {});

    // Any caught error as an error object. An NSError stays as it is; an Error keeps its domain
    // and code and puts the localized texts it offers into the user info; a standard exception
    // gets its type name as the domain, code 1 and what() as its localized description; anything
    // else gets its type name as the domain and code 1.
    static NSError from(const std::exception_ptr& error);

    std::string domain() const override { return domain_; }
    std::int64_t code() const override { return code_; }
    const std::map<std::string, std::string>& userInfo() const { return userInfo_; }

    // The description from the user info, or the platform's generic sentence naming domain and
    // code.
    std::string localizedDescription() const;

    // Error Domain=<domain> Code=<code> "<localized description>", followed by
    // UserInfo={key=value, ...} (keys in order) when the user info is not empty.
    std::string description() const override;

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;
    std::optional<std::string> helpAnchor() const override;

private:
    std::optional<std::string> info(const char* key) const;

    std::string domain_;
    std::int64_t code_;
    std::map<std::string, std::string> userInfo_;
};

}  // namespace platform
