// Feeds any bytes to the IPv4 normaliser: normalising is idempotent, and a valid address's
// normal form is the system's own text for it.
#include <arpa/inet.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Corvalo/IPAddress.h"

using corvalo::IP4Address;

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string normalized = IP4Address::normalize(text);
    check(IP4Address::normalize(normalized) == normalized);
    const auto address = IP4Address::fromRawValue(text);
    check(address.has_value() == IP4Address::isValid(text));
    if (address) {
        check(address->rawValue() == normalized);
        std::array<unsigned char, 4> bytes{};
        check(inet_pton(AF_INET, normalized.c_str(), bytes.data()) == 1);
        std::array<char, INET_ADDRSTRLEN> written{};
        check(inet_ntop(AF_INET, bytes.data(), written.data(), written.size()) != nullptr);
        check(normalized == written.data());
    }
    (void)corvalo::IPAddress::fromText(text);
    return 0;
}
