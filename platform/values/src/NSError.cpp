/*
 * Holds an error as a domain, an integer code and a string map of extra texts, and turns any
 * captured exception into such a value. NSError::from rethrows the exception pointer and picks a
 * branch by the caught type, copying an Error's optional texts under the four standard keys. The
 * text accessors all read the map through info, so localizedDescription builds a generic sentence
 * only when the description key is absent.
 */
#include "platform/values/NSError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

namespace platform {

namespace {

std::string demangled(const char* name) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter; when demangling fails
    // the mangled name is returned unchanged.
    std::unique_ptr<char, void (*)(void*)> text{
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free};
    return status == 0 && text ? std::string{text.get()} : std::string{name};
}

// Called inside a catch block: the type of the exception being handled.
std::string currentExceptionTypeName() {
    // Null when no exception is being handled, which gives the fixed "unknown error" text.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? demangled(type->name()) : std::string{"unknown error"};
}

}  // namespace

NSError::NSError(std::string domain, std::int64_t code, std::map<std::string, std::string> userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

NSError NSError::from(const std::exception_ptr& error) {
    if (!error) {
        // A null pointer still yields an error: domain "unknown error", code 1.
        return NSError{"unknown error", 1};
    }
    try {
        std::rethrow_exception(error);
    } catch (const NSError& e) {
        // The first catch whose type fits wins, so an NSError is returned whole before the later
        // branches are tried.
        return e;
    } catch (const Error& e) {
        std::map<std::string, std::string> userInfo;
        const std::pair<const char*, std::optional<std::string>> texts[] = {
            {localizedDescriptionKey, e.errorDescription()},
            {localizedFailureReasonKey, e.failureReason()},
            {localizedRecoverySuggestionKey, e.recoverySuggestion()},
            {helpAnchorKey, e.helpAnchor()},
        };
        // Absent texts leave their keys out, so info later returns nullopt for them rather than an
        // empty string.
        for (const auto& [key, text] : texts) {
            if (text) {
                userInfo.emplace(key, *text);
            }
        }
        return NSError{e.domain(), e.code(), std::move(userInfo)};
    } catch (const std::exception& e) {
        // The demangled exception type becomes the domain and what() the description, always with
        // code 1.
        return NSError{currentExceptionTypeName(), 1, {{localizedDescriptionKey, e.what()}}};
    } catch (...) {
        return NSError{currentExceptionTypeName(), 1};
    }
}

std::optional<std::string> NSError::info(const char* key) const {
    auto found = userInfo_.find(key);
    if (found == userInfo_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string NSError::localizedDescription() const {
    if (auto text = info(localizedDescriptionKey)) {
        return *text;
    }
    // Example: domain "D" and code 5 with no description key give "The operation couldn’t be
    // completed. (D error 5.)".
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " +
           std::to_string(code_) + ".)";
}

std::string NSError::description() const {
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" +
                       localizedDescription() + "\"";
    if (!userInfo_.empty()) {
        text += " UserInfo={";
        const char* separator = "";
        // std::map iterates in key order, so the listing is sorted by key; the separator is empty
        // before the first pair.
        for (const auto& [key, value] : userInfo_) {
            text += separator + key + "=" + value;
            separator = ", ";
        }
        text += "}";
    }
    return text;
}

std::optional<std::string> NSError::errorDescription() const {
    return info(localizedDescriptionKey);
}
std::optional<std::string> NSError::failureReason() const {
    return info(localizedFailureReasonKey);
}
std::optional<std::string> NSError::recoverySuggestion() const {
    return info(localizedRecoverySuggestionKey);
}
std::optional<std::string> NSError::helpAnchor() const { return info(helpAnchorKey); }

}  // namespace platform
