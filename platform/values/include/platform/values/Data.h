#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A run of bytes as a value. It is a type of its own, not a vector of numbers, so that
// property lists and coders can tell bytes (stored as data) from an array of small integers.
class Data {
public:
    Data() = default;
    explicit Data(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Data(std::initializer_list<std::uint8_t> bytes) : bytes_(bytes) {}
    Data(const void* bytes, std::size_t count)
        : bytes_(static_cast<const std::uint8_t*>(bytes),
                 static_cast<const std::uint8_t*>(bytes) + count) {}

    // The bytes of a text, as they are (UTF-8 for the project's strings).
    static Data fromString(std::string_view text) { return Data(text.data(), text.size()); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

    auto begin() const { return bytes_.begin(); }
    auto end() const { return bytes_.end(); }

    friend bool operator==(const Data&, const Data&) = default;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform

template <>
struct std::hash<platform::Data> {
    std::size_t operator()(const platform::Data& data) const noexcept {
        return std::hash<std::string_view>{}(std::string_view(
            reinterpret_cast<const char*>(data.data()), data.size()));
    }
};
