/*
 * Converts between the fixed XML date text and seconds since 2001-01-01 UTC by way of whole days
 * since 1970-01-01. It uses integer calendar arithmetic on 400-year eras of 146097 days. Parsing
 * checks the layout character by character before any range check, and formatting floors to whole
 * seconds first.
 */
#include "PropertyListCivilTime.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so February's leap day is the last day of the year and the
    // month formula needs no leap test.
    year -= month <= 2;
    // Rounds the division down for negative years, where plain integer division would round toward
    // zero.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // March gives 0, and January gives (153*10+2)/5 = 306, so its first day is day 306 of the
    // March-based year.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Tracing 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfEra 135080, and 4*146097 +
    // 135080 = 719468, so the result is 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

constexpr std::int64_t secondsFrom1970To2001 = 978307200;

bool number(std::string_view text, std::size_t at, std::size_t width, unsigned& value) {
    // Exactly width characters must all be digits: from_chars takes no sign for an unsigned value,
    // and the end test refuses fewer digits.
    if (at + width > text.size()) return false;
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + width, value);
    return error == std::errc() && end == begin + width;
}

}  // namespace

std::optional<double> parseIso8601(std::string_view text) {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The four-digit year check comes first, and the size test comes before any indexing, which
    // guarantees that text[19] exists.
    if (!number(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
        !number(text, 5, 2, month) || text[7] != '-' || !number(text, 8, 2, day) ||
        text[10] != 'T' || !number(text, 11, 2, hour) || text[13] != ':' ||
        !number(text, 14, 2, minute) || text[16] != ':' || !number(text, 17, 2, second)) {
        return std::nullopt;
    }
    double fraction = 0;
    std::size_t at = 19;
    if (text[at] == '.') {
        double scale = 0.1;
        ++at;
        const std::size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at++] - '0') * scale;
            scale /= 10;
        }
        // A dot must be followed by at least one digit; any number of digits is accepted.
        if (at == digits) return std::nullopt;
    }
    if (at + 1 != text.size() || text[at] != 'Z') return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(year, month, day);
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // For 2001-01-01T00:00:00.5Z, days is 11323 and seconds 978307200, so the result is 0.5.
    return static_cast<double>(seconds - secondsFrom1970To2001) + fraction;
}

std::string formatIso8601(double secondsSinceReferenceDate) {
    const auto seconds =
        static_cast<std::int64_t>(std::floor(secondsSinceReferenceDate)) + secondsFrom1970To2001;
    // Integer division truncates toward zero, so a negative time gets a negative remainder that is
    // moved into the previous day: -1 s gives 2000-12-31T23:59:59Z.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(year), month, day, static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

}  // namespace platform
