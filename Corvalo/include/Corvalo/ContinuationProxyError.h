#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/values/Error.h"

namespace corvalo {

// What a waiter receives, at once, when a continuation proxy cannot serve it. The proxy serves
// one waiter for its whole life; a waiter it refuses never changes it.
class ContinuationProxyError : public platform::Error {
public:
    enum class Case {
        // Another waiter is already attached and keeps its place.
        anotherWaiterAttached,
        // The proxy has already resumed its waiter.
        alreadyCompleted,
        // The proxy went away before any outcome reached its waiter.
        proxyDestroyed,
    };

    explicit ContinuationProxyError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }

    // "ContinuationProxyError." and the case's name.
    std::string description() const override;
    std::optional<std::string> errorDescription() const override { return description(); }
    // The index of the case.
    std::int64_t code() const override { return static_cast<std::int64_t>(case_); }

    friend bool operator==(const ContinuationProxyError& a, const ContinuationProxyError& b) {
        return a.case_ == b.case_;
    }

private:
    Case case_;
};

}  // namespace corvalo
