#pragma once

#include <compare>
#include <functional>

namespace platform {

// A point in time as seconds since the reference date, 2001-01-01 00:00:00 UTC, the epoch of
// property-list dates. Negative values lie before it.
class Date {
public:
    // Seconds from 1970-01-01 (the Unix epoch) to the reference date.
    static constexpr double timeIntervalBetween1970AndReferenceDate = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double timeIntervalSinceReferenceDate)
        : seconds_(timeIntervalSinceReferenceDate) {}

    static constexpr Date fromTimeIntervalSince1970(double seconds) {
        return Date(seconds - timeIntervalBetween1970AndReferenceDate);
    }
    // The current wall-clock time.
    static Date now();

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const {
        return seconds_ + timeIntervalBetween1970AndReferenceDate;
    }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;

private:
    double seconds_ = 0;
};

}  // namespace platform

template <>
struct std::hash<platform::Date> {
    std::size_t operator()(const platform::Date& date) const noexcept {
        return std::hash<double>{}(date.timeIntervalSinceReferenceDate());
    }
};
