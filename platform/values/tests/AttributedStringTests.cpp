#include "platform/values/AttributedString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::AttributedString;
using platform::Color;
using platform::TextAttributes;

TEST(AttributedStringTest, AppendingMergesEqualNeighboursAndMayRepeatItself) {
    const TextAttributes red{std::nullopt, Color{1, 0, 0, 1}};
    const TextAttributes blue{std::nullopt, Color{0, 0, 1, 1}};
    AttributedString text("ab", red);
    text.append(AttributedString("c", red));
    text.append(AttributedString("d", blue));
    text.append(AttributedString("e"));
    using Run = AttributedString::Run;
    EXPECT_EQ(text.runs(), (std::vector<Run>{{0, 3, red}, {3, 1, blue}, {4, 1, {}}}));

    text.append(text);
    EXPECT_EQ(text.text(), "abcdeabcde");
    EXPECT_EQ(text.runs(),
              (std::vector<Run>{
                  {0, 3, red}, {3, 1, blue}, {4, 1, {}}, {5, 3, red}, {8, 1, blue}, {9, 1, {}}}));
    EXPECT_EQ(text.attributesAt(8), blue);
}

}  // namespace
