#include "Corvalo/MultiError.h"

#include "platform/values/NSError.h"

namespace corvalo {

namespace {

using Facet = std::optional<std::string> (platform::Error::*)() const;

// The element's own localized text; only an Error can offer one.
std::optional<std::string> facetOf(const std::exception_ptr& element, Facet facet) {
    if (!element) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(element);
    } catch (const platform::Error& error) {
        return (error.*facet)();
    } catch (...) {
        return std::nullopt;
    }
}

std::string joined(const std::vector<std::exception_ptr>& errors, Facet facet,
                   const char* fallback) {
    std::string text;
    const char* separator = "";
    for (const auto& element : errors) {
        text += separator;
        text += facetOf(element, facet).value_or(fallback);
        separator = "\n\n";
    }
    return text;
}

}  // namespace

std::string MultiError::description() const {
    return "MultiError: There were " + std::to_string(errors.size()) + " errors";
}

std::string MultiError::debugDescription() const {
    std::string text = description() + ": ";
    const char* separator = "";
    for (const auto& element : errors) {
        text += separator;
        text += platform::NSError::from(element).debugDescription();
        separator = "\n\n";
    }
    return text;
}

std::optional<std::string> MultiError::errorDescription() const {
    return joined(errors, &platform::Error::errorDescription, "Unknown Error Description");
}

std::optional<std::string> MultiError::failureReason() const {
    return joined(errors, &platform::Error::failureReason, "Unknown Failure Reason");
}

std::optional<std::string> MultiError::recoverySuggestion() const {
    return joined(errors, &platform::Error::recoverySuggestion, "No recovery suggestion");
}

std::optional<std::string> MultiError::helpAnchor() const {
    return joined(errors, &platform::Error::helpAnchor, "No help available");
}

}  // namespace corvalo
