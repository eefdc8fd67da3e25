#include "Corvalo/RandomData.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace corvalo {

std::uint64_t SystemRandomNumberGenerator::next() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        ssize_t count = getrandom(bytes + filled, sizeof value - filled, 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(count);
    }
    return value;
}

SeedableRNG::SeedableRNG(std::optional<std::uint64_t> seed, std::uint64_t steps) {
    if (!seed) {
        // Below 2^64 - 1: that state never occurs in a sequence.
        SystemRandomNumberGenerator system;
        do {
            seed = system.next();
        } while (*seed == UINT64_MAX);
    }
    initialSeed = *seed;
    currentSeedvalue = *seed;
    for (std::uint64_t i = 0; i < steps; ++i) {
        next();
    }
}

}  // namespace corvalo
