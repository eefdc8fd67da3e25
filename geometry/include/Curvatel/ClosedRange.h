#pragma once

#include <string>

#include "platform/values/Error.h"

namespace curvatel {

// Raised where a closed range would not satisfy lower <= upper (an unordered or NaN
// pair, or bounds that overflow their type).
class InvalidRangeError : public platform::Error {
public:
    explicit InvalidRangeError(std::string reason) : reason_(std::move(reason)) {}
    std::string description() const override { return "InvalidRangeError: " + reason_; }

private:
    std::string reason_;
};

// The closed range lower...upper. Every value of the type holds lower <= upper.
template <class T>
class ClosedRange {
public:
    ClosedRange(T lower, T upper) : lower_(lower), upper_(upper) {
        if (!(lower <= upper)) {
            throw InvalidRangeError("Range requires lowerBound <= upperBound");
        }
    }

    T lowerBound() const { return lower_; }
    T upperBound() const { return upper_; }

    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;

private:
    T lower_;
    T upper_;
};

}  // namespace curvatel
