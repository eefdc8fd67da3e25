#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/formats/Codable.h"

namespace corvalo {

// A valid IPv4 address text, held in normal form: octets in plain decimal, so "010.001.000.001"
// is held as "10.1.0.1". Validity is the system's inet_pton with AF_INET on the normal form.
// Equal (and hashed) by that text.
class IP4Address {
public:
    // No value unless the normal form of the text is a valid address.
    static std::optional<IP4Address> fromRawValue(std::string_view text);
    static bool isValid(std::string_view text);

    // Splits at every "." (empty parts kept) and writes each part that reads as an octet
    // (an optional "+" or "-", then digits only; 0-255; after "-" only zero) in plain decimal;
    // any other part becomes "fail". Normalising a normal form changes nothing.
    static std::string normalize(std::string_view text);

    const std::string& rawValue() const { return rawValue_; }

    // A single text; a text that is no valid address decodes as data corruption.
    void encode(platform::Encoder& encoder) const;
    static IP4Address decode(const platform::Decoder& decoder);

    friend bool operator==(const IP4Address&, const IP4Address&) = default;

private:
    explicit IP4Address(std::string normalized) : rawValue_(std::move(normalized)) {}
    std::string rawValue_;
};

// A valid IPv6 address text, held exactly as supplied ("::1" and "0:0:0:0:0:0:0:1" are two
// values). Validity is inet_pton with AF_INET6, which takes no zone suffix ("%eth0").
class IP6Address {
public:
    static std::optional<IP6Address> fromRawValue(std::string_view text);
    static bool isValid(std::string_view text);

    const std::string& rawValue() const { return rawValue_; }

private:
    explicit IP6Address(std::string text) : rawValue_(std::move(text)) {}
    std::string rawValue_;
};

// Either address; IPv4 is always tried first.
class IPAddress {
public:
    static std::optional<IPAddress> fromText(std::string_view text);
    static bool isValid(std::string_view text);

    // The address of its kind, or null.
    const IP4Address* ip4() const { return std::get_if<IP4Address>(&address_); }
    const IP6Address* ip6() const { return std::get_if<IP6Address>(&address_); }

private:
    explicit IPAddress(std::variant<IP4Address, IP6Address> address)
        : address_(std::move(address)) {}
    std::variant<IP4Address, IP6Address> address_;
};

}  // namespace corvalo

template <>
struct std::hash<corvalo::IP4Address> {
    std::size_t operator()(const corvalo::IP4Address& address) const {
        return std::hash<std::string>{}(address.rawValue());
    }
};
