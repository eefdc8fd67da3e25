#pragma once

#include <cstdint>

#include "Corvalo/Withable.h"

namespace corvalo {

// One value for each edge of a rectangle, leading and trailing following the layout direction.
template <class T>
struct DirectionalMeasurement : Withable<DirectionalMeasurement<T>> {
    T top{};
    T leading{};
    T bottom{};
    T trailing{};

    constexpr DirectionalMeasurement() = default;
    constexpr DirectionalMeasurement(T top, T leading, T bottom, T trailing)
        : top(top), leading(leading), bottom(bottom), trailing(trailing) {}

    static constexpr DirectionalMeasurement uniform(T value) {
        return {value, value, value, value};
    }
    // Leading and trailing take the horizontal value, top and bottom the vertical one.
    static constexpr DirectionalMeasurement fromAxes(T horizontal, T vertical) {
        return {vertical, horizontal, vertical, horizontal};
    }

    friend constexpr bool operator==(const DirectionalMeasurement&,
                                     const DirectionalMeasurement&) = default;
};

// Whether an edge gets something (a constraint; the safe area rather than the plain bounds).
enum class DirectionalToggleOption : std::uint8_t { create = 0, skip = 1 };

// A layout priority, from 1 to 1000; 1000 is required.
using LayoutPriority = float;

using DirectionalPriorities = DirectionalMeasurement<LayoutPriority>;
using DirectionalToggles = DirectionalMeasurement<DirectionalToggleOption>;

// The ready-made priorities.
namespace priorities {
inline constexpr DirectionalPriorities required = DirectionalPriorities::uniform(1000);
inline constexpr DirectionalPriorities defaultHigh = DirectionalPriorities::uniform(750);
inline constexpr DirectionalPriorities defaultLow = DirectionalPriorities::uniform(250);
}  // namespace priorities

// The ready-made edge selections.
namespace directions {
inline constexpr auto create = DirectionalToggleOption::create;
inline constexpr auto skip = DirectionalToggleOption::skip;
inline constexpr DirectionalToggles all = DirectionalToggles::uniform(create);
inline constexpr DirectionalToggles none = DirectionalToggles::uniform(skip);
inline constexpr DirectionalToggles horizontal{skip, create, skip, create};
inline constexpr DirectionalToggles vertical{create, skip, create, skip};
inline constexpr DirectionalToggles top{create, skip, skip, skip};
inline constexpr DirectionalToggles bottom{skip, skip, create, skip};
inline constexpr DirectionalToggles leading{skip, create, skip, skip};
inline constexpr DirectionalToggles trailing{skip, skip, skip, create};
}  // namespace directions

}  // namespace corvalo
