/*
 * Checks that each new UUID is a random version-4 identifier in upper-case hex, with 100 of them
 * all distinct. Also checks that Date converts Unix time to seconds since its reference date.
 */
#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

#include "platform/values/Date.h"
#include "platform/values/UUID.h"

namespace {

TEST(UUID, IsAFreshVersionFourIdentifier) {
    // The fixed 4 is the version digit, and 8 to B the variant digit.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::unordered_set<platform::UUID> seen;
    for (int i = 0; i < 100; ++i) {
        const platform::UUID uuid;
        EXPECT_TRUE(std::regex_match(uuid.uuidString(), form)) << uuid.uuidString();
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

TEST(Date, CountsFromTheReferenceDate) {
    // The expected 0.5 puts the reference date 978307200 seconds after 1970.
    EXPECT_EQ(platform::Date::fromTimeIntervalSince1970(978307200.5).timeIntervalSinceReferenceDate(),
              0.5);
    // 2023-01-01 lies 694224000 seconds after the reference date; now is later than that.
    EXPECT_GT(platform::Date::now().timeIntervalSinceReferenceDate(), 694224000.0);
}

}  // namespace
