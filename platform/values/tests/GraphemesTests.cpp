#include "platform/values/Graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct GraphemeCase {
    const char* name;
    std::string text;
    std::vector<std::size_t> boundaries;
};

TEST(GraphemesTest, BoundariesFallBetweenUserPerceivedCharacters) {
    const std::vector<GraphemeCase> cases = {
        {"empty", "", {0}},
        {"ascii", "ab", {0, 1, 2}},
        {"CR LF is one character", "a\r\nb", {0, 1, 3, 4}},
        {"combining acute", "e\xCC\x81x", {0, 3, 4}},
        {"flag of two regional indicators", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!", {0, 8, 9}},
        {"family joined by ZWJ",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
         {0, 18}},
        {"ill-formed bytes count one each", "a\xFF\xFE" "b", {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::graphemeBoundaries(c.text), c.boundaries) << c.name;
        EXPECT_EQ(platform::graphemeCount(c.text), c.boundaries.size() - 1) << c.name;
        std::string joined;
        for (const std::string_view character : platform::graphemes(c.text)) {
            EXPECT_FALSE(character.empty()) << c.name;
            joined += character;
        }
        EXPECT_EQ(joined, c.text) << c.name;
        EXPECT_EQ(platform::graphemes(c.text).size(), c.boundaries.size() - 1) << c.name;
    }
}

}  // namespace
