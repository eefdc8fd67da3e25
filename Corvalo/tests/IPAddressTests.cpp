#include "Corvalo/IPAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"

namespace {

using corvalo::IP4Address;
using corvalo::IP6Address;
using corvalo::IPAddress;

TEST(IPAddressTest, IPv4TextsAreNormalisedThenJudgedBySystem) {
    struct Case {
        std::string text;
        std::string normalized;
        std::optional<std::string> held;  // none: invalid
    };
    const std::vector<Case> cases = {
        {"010.001.000.001", "10.1.0.1", "10.1.0.1"},
        {"+1.2.3.4", "1.2.3.4", "1.2.3.4"},
        {"-0.1.2.3", "0.1.2.3", "0.1.2.3"},
        {"-00.1.2.3", "0.1.2.3", "0.1.2.3"},
        {"-1.2.3.4", "fail.2.3.4", std::nullopt},
        {"256.1.1.1", "fail.1.1.1", std::nullopt},
        {"0000000000000000000001.2.3.4", "1.2.3.4", "1.2.3.4"},
        {"99999999999999999999.2.3.4", "fail.2.3.4", std::nullopt},
        {"1.2.3", "1.2.3", std::nullopt},
        {"1.2.3.4.", "1.2.3.4.fail", std::nullopt},
        {"1..2.3", "1.fail.2.3", std::nullopt},
        {" 1.2.3.4", "fail.2.3.4", std::nullopt},
        {"+.1.2.3", "fail.1.2.3", std::nullopt},
        {"0x1.2.3.4", "fail.2.3.4", std::nullopt},
        {"", "fail", std::nullopt},
        {"255.255.255.255", "255.255.255.255", "255.255.255.255"},
        {std::string("1.2.3.4\0junk", 12), "1.2.3.fail", std::nullopt},
        {std::string("1.2.3.4\0", 8), "1.2.3.fail", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IP4Address::normalize(c.text), c.normalized) << c.text;
        EXPECT_EQ(IP4Address::normalize(c.normalized), c.normalized) << c.text;
        const auto address = IP4Address::fromRawValue(c.text);
        EXPECT_EQ(address.has_value(), c.held.has_value()) << c.text;
        EXPECT_EQ(IP4Address::isValid(c.text), c.held.has_value()) << c.text;
        if (address && c.held) {
            EXPECT_EQ(address->rawValue(), *c.held);
        }
    }
    EXPECT_EQ(IP4Address::fromRawValue("1.2.3.4"), IP4Address::fromRawValue("001.002.003.004"));
    EXPECT_EQ(std::hash<IP4Address>{}(*IP4Address::fromRawValue("1.2.3.4")),
              std::hash<IP4Address>{}(*IP4Address::fromRawValue("001.002.003.004")));
}

TEST(IPAddressTest, IPv6TextsAreHeldAsSupplied) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"::1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"::ffff:1.2.3.4", true},
        {"fe80::1%eth0", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"::g", false},
        {"", false},
        {std::string("::1\0zz", 6), false},
    };
    for (const auto& [text, valid] : cases) {
        const auto address = IP6Address::fromRawValue(text);
        EXPECT_EQ(address.has_value(), valid) << text;
        EXPECT_EQ(IP6Address::isValid(text), valid) << text;
        if (address) {
            EXPECT_EQ(address->rawValue(), text);
        }
    }
}

TEST(IPAddressTest, EitherKindTriesIPv4First) {
    const auto four = IPAddress::fromText("01.2.3.4");
    ASSERT_TRUE(four && four->ip4());
    EXPECT_EQ(four->ip4()->rawValue(), "1.2.3.4");
    EXPECT_EQ(four->ip6(), nullptr);
    const auto six = IPAddress::fromText("::1");
    ASSERT_TRUE(six && six->ip6());
    EXPECT_EQ(six->ip6()->rawValue(), "::1");
    EXPECT_FALSE(IPAddress::fromText("1.2.3"));
    EXPECT_TRUE(IPAddress::isValid("::ffff:1.2.3.4"));
    EXPECT_FALSE(IPAddress::isValid("fe80::1%eth0"));
}

TEST(IPAddressTest, IPv4CodedFormIsItsText) {
    const platform::PropertyListDecoder decoder;
    const auto decode = [&decoder](const char* text) {
        return decoder.decodeFromPropertyList<IP4Address>(platform::PropertyListValue(text));
    };
    EXPECT_EQ(
        platform::PropertyListEncoder{}.encodeToPropertyList(*IP4Address::fromRawValue("1.2.3.4")),
        platform::PropertyListValue("1.2.3.4"));
    EXPECT_EQ(decode("001.1.1.1").rawValue(), "1.1.1.1");
    try {
        decode("999.1.1.1");
        ADD_FAILURE() << "decoded an invalid address";
    } catch (const platform::DecodingError& error) {
        EXPECT_EQ(error.kind(), platform::DecodingError::Kind::dataCorrupted);
    }
}

}  // namespace
