#pragma once

#include <cstdint>
#include <optional>

namespace handwell {

// Values of the "AXOrientation" attribute.
enum class Orientation : std::int64_t {
    unknown = 0,
    vertical = 1,
    horizontal = 2,
};

// The orientation with this number; nothing for numbers outside 0, 1, 2.
inline std::optional<Orientation> orientationFromRawValue(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<Orientation>(rawValue);
}

}  // namespace handwell
