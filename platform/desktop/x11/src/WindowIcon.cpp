#include "platform/desktop/x11/WindowIcon.h"

namespace platform {

std::optional<ArgbImage> chooseWindowIcon(const std::vector<std::uint32_t>& values,
                                          std::uint32_t largest) {
    struct Candidate {
        std::size_t offset;
        std::uint32_t width;
        std::uint32_t height;
    };
    std::optional<Candidate> best;
    auto fits = [&](const Candidate& c) { return c.width <= largest && c.height <= largest; };
    auto area = [](const Candidate& c) { return std::uint64_t{c.width} * c.height; };
    std::size_t offset = 0;
    while (offset + 2 <= values.size()) {
        Candidate candidate{offset + 2, values[offset], values[offset + 1]};
        // In 64 bits: two 32-bit sides cannot overflow it.
        std::uint64_t pixels = area(candidate);
        if (pixels == 0 || pixels > values.size() - candidate.offset) break;
        if (!best) {
            best = candidate;
        } else if (fits(candidate)) {
            if (!fits(*best) || area(candidate) > area(*best)) best = candidate;
        } else if (!fits(*best) && area(candidate) < area(*best)) {
            best = candidate;
        }
        offset = candidate.offset + static_cast<std::size_t>(pixels);
    }
    if (!best) return std::nullopt;
    const auto begin = values.begin() + static_cast<std::ptrdiff_t>(best->offset);
    const auto end = begin + static_cast<std::ptrdiff_t>(area(*best));
    return ArgbImage{.width = best->width,
                     .height = best->height,
                     .alpha = ArgbImage::Alpha::straight,
                     .pixels = std::vector<std::uint32_t>(begin, end)};
}

}  // namespace platform
