#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include <platform/values/Data.h>
#include <platform/values/Date.h>
#include <platform/tasks/Task.h>

namespace platform {

// A point or stretch of media time: value / timescale seconds. An invalid time stands for
// "none" (an item that belongs to the whole file has no time and no duration).
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    bool isValid = false;

    static MediaTime invalid() { return {}; }
    static MediaTime make(std::int64_t value, std::int32_t timescale) {
        return {value, timescale, timescale > 0};
    }
    double seconds() const;
    // "{5000/1000 = 5.000}", or "{INVALID}".
    std::string description() const;

    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

// One piece of metadata of a media file: a tag of the file, of one of its streams, or a
// chapter's title. What identifies it is answered at once; its values are loaded on request,
// all together, since reading them may mean reading the file again.
class MetadataItem {
public:
    using Value = std::variant<std::string, double, Date, Data>;

    // The six values, each present only where the item has it.
    struct Values {
        std::optional<Value> value;
        std::optional<std::string> stringValue;
        std::optional<double> numberValue;
        std::optional<Date> dateValue;
        std::optional<Data> dataValue;
        std::optional<std::map<std::string, std::string>> extraAttributes;
    };

    virtual ~MetadataItem() = default;

    virtual std::optional<std::string> identifier() const = 0;
    virtual std::optional<std::string> dataType() const = 0;
    // The key as text.
    virtual std::optional<std::string> key() const = 0;
    virtual std::optional<std::string> commonKey() const = 0;
    virtual std::optional<std::string> keySpace() const = 0;
    virtual MediaTime time() const = 0;
    virtual MediaTime duration() const = 0;
    virtual std::optional<Date> startDate() const = 0;

    // Loads the six values as one request: all of them, or an error for all (also when the
    // loading task is cancelled).
    virtual Task<Values> loadValues() const = 0;
};

// The standard textual forms the package shows values in.
std::string describe(const MetadataItem::Value& value);
std::string describe(double number);
std::string describe(const Date& date);
std::string describe(const Data& data);
std::string describe(const std::map<std::string, std::string>& attributes);

}  // namespace platform
