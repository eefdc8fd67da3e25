#include "Corvalo/IPAddress.h"

#include <arpa/inet.h>

#include <array>

namespace corvalo {

namespace {

// Only a result of exactly 1 is an accepted text. A text holding a NUL byte is refused here:
// the C text would end at the NUL and the system would judge another address.
bool systemAccepts(int family, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::string terminated(text);
    std::array<unsigned char, 16> address{};
    return inet_pton(family, terminated.c_str(), address.data()) == 1;
}

// An optional sign, then one or more digits and nothing else, valued 0-255; after "-" only
// zero.
std::optional<unsigned> readOctet(std::string_view part) {
    bool negative = false;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) {
            return std::nullopt;
        }
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string IP4Address::normalize(std::string_view text) {
    std::string normalized;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot - start);
        const auto octet = readOctet(part);
        normalized += octet ? std::to_string(*octet) : "fail";
        if (dot == std::string_view::npos) {
            return normalized;
        }
        normalized += '.';
        start = dot + 1;
    }
}

std::optional<IP4Address> IP4Address::fromRawValue(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string normalized = normalize(text);
    if (!systemAccepts(AF_INET, normalized)) {
        return std::nullopt;
    }
    return IP4Address(std::move(normalized));
}

bool IP4Address::isValid(std::string_view text) { return fromRawValue(text).has_value(); }

void IP4Address::encode(platform::Encoder& encoder) const {
    encoder.singleValueContainer().encodeString(rawValue_);
}

IP4Address IP4Address::decode(const platform::Decoder& decoder) {
    const auto container = decoder.singleValueContainer();
    auto address = fromRawValue(container.decodeString());
    if (!address) {
        throw platform::DecodingError::dataCorrupted(
            {container.codingPath(), "The text is no valid IPv4 address."});
    }
    return *std::move(address);
}

std::optional<IP6Address> IP6Address::fromRawValue(std::string_view text) {
    if (!systemAccepts(AF_INET6, text)) {
        return std::nullopt;
    }
    return IP6Address(std::string(text));
}

bool IP6Address::isValid(std::string_view text) { return systemAccepts(AF_INET6, text); }

std::optional<IPAddress> IPAddress::fromText(std::string_view text) {
    if (auto ip4 = IP4Address::fromRawValue(text)) {
        return IPAddress(*std::move(ip4));
    }
    if (auto ip6 = IP6Address::fromRawValue(text)) {
        return IPAddress(*std::move(ip6));
    }
    return std::nullopt;
}

bool IPAddress::isValid(std::string_view text) {
    return IP4Address::isValid(text) || IP6Address::isValid(text);
}

}  // namespace corvalo
