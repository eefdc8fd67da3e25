#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/values/Error.h"

namespace platform {

// The result code of an accessibility operation: 0 for success, one of the negative
// numbers below for a failure. Every operation of the accessibility interface answers
// one, and the layers above raise failures unchanged, so the code is also an error.
class AXError : public Error {
public:
    enum Code : std::int32_t {
        success = 0,
        failure = -25200,
        illegalArgument = -25201,
        invalidUIElement = -25202,
        invalidUIElementObserver = -25203,
        cannotComplete = -25204,
        attributeUnsupported = -25205,
        actionUnsupported = -25206,
        notificationUnsupported = -25207,
        notImplemented = -25208,
        notificationAlreadyRegistered = -25209,
        notificationNotRegistered = -25210,
        apiDisabled = -25211,
        noValue = -25212,
        parameterizedAttributeUnsupported = -25213,
        notEnoughPrecision = -25214,
    };

    AXError() = default;
    AXError(Code code) : rawValue(code) {}  // NOLINT: a named code is an AXError
    explicit AXError(std::int32_t code) : rawValue(code) {}

    std::int32_t rawValue = success;

    bool isSuccess() const { return rawValue == success; }

    // "Success", "Failure", ... "NotEnoughPrecision"; "<Unknown>" for any other number.
    static std::string caseName(std::int32_t code);
    std::string caseName() const { return caseName(rawValue); }

    // "AXError." followed by the case name.
    std::string description() const override;
    // The constant's name in lower camel case behind "AXError.", and for numbers outside
    // the table "AXError (Unknown error - <number>)". Shown when the error is printed as
    // part of another value.
    std::string debugDescription() const override;
    std::string domain() const override { return "ApplicationServices.AXError"; }
    std::int64_t code() const override { return rawValue; }

    friend bool operator==(const AXError& a, const AXError& b) { return a.rawValue == b.rawValue; }
};

}  // namespace platform

template <>
struct std::hash<platform::AXError> {
    std::size_t operator()(const platform::AXError& error) const noexcept {
        return std::hash<std::int32_t>{}(error.rawValue);
    }
};
