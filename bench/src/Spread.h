#pragma once

#include <string>
#include <vector>

namespace quillary::bench {

// The order statistics of a sample: quartiles interpolated between the nearest ranks.
struct Spread {
    std::size_t count = 0;
    double min = 0, p25 = 0, median = 0, p75 = 0, max = 0;

    // Throws std::invalid_argument for an empty sample.
    static Spread of(std::vector<double> sample);
    // "median 1.23 (min 1.00, p25 1.10, p75 1.40, max 2.00) over 40 runs", in the given unit.
    std::string describe(const std::string& unit) const;
};

}  // namespace quillary::bench
