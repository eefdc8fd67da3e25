#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// A universally unique identifier: 16 bytes, made fresh from the system's random source.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A fresh random (version 4) identifier.
    UUID();
    explicit constexpr UUID(const Bytes& bytes) : bytes_(bytes) {}

    const Bytes& bytes() const { return bytes_; }
    // Upper-case hexadecimal in the 8-4-4-4-12 grouping.
    std::string uuidString() const;

    friend auto operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_;
};

}  // namespace platform

template <>
struct std::hash<platform::UUID> {
    std::size_t operator()(const platform::UUID& uuid) const noexcept {
        std::size_t hash = 0;
        for (std::uint8_t byte : uuid.bytes()) {
            hash = hash * 131 + byte;
        }
        return hash;
    }
};
