/*
 * Sorts a copy of the sample and takes its extremes and its quartiles, with describe putting them
 * into a single line.
 */
#include "Spread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quillary::bench {
namespace {

// The quantile of a sorted sample, interpolated linearly between the ranks around it.
double quantile(const std::vector<double>& sorted, double q) {
    // Quartiles fall between the sorted values, by linear interpolation. With 5 values, the 0.25
    // quantile lands on rank 1 exactly. With 4 values, the median lands on rank 1.5, halfway
    // between the second and third values.
    const double rank = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    // The clamp keeps q = 1 within the sample; below and above are then the same.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (rank - static_cast<double>(below));
}

}  // namespace

Spread Spread::of(std::vector<double> sample) {
    if (sample.empty()) throw std::invalid_argument("no sample");
    std::sort(sample.begin(), sample.end());
    return {sample.size(),         sample.front(),         quantile(sample, 0.25),
            quantile(sample, 0.5), quantile(sample, 0.75), sample.back()};
}

std::string Spread::describe(const std::string& unit) const {
    // snprintf cuts off any text longer than this buffer, which ends up holding at most 159
    // characters.
    char text[160];
    std::snprintf(text, sizeof text,
                  "median %.2f %s (min %.2f, p25 %.2f, p75 %.2f, max %.2f) over %zu runs", median,
                  unit.c_str(), min, p25, p75, max, count);
    return text;
}

}  // namespace quillary::bench
