/*
 * Tests for AttributedStringBuilder and AttributedStringComponent. Pieces are joined in order into
 * one AttributedString, and each piece keeps its own attributes. The block, optional, either,
 * array and finalResult entry points are each checked, along with how the component modifiers
 * combine font, size and italic trait.
 */
#include "Corvalo/AttributedStringBuilder.h"

#include <gtest/gtest.h>

namespace {

using corvalo::AttributedStringBuilder;
using corvalo::AttributedStringComponent;
using platform::AttributedString;
using platform::Color;
using platform::Font;
using platform::FontDescriptor;

const Color red{1, 0, 0, 1};
const Color blue{0, 0, 1, 1};

// "Hello" and " " carry no attributes and merge into one run, while the red "World" forms a second
// run, giving 2 runs.
TEST(AttributedStringBuilderTest, JoinsPiecesInOrderEachWithItsOwnAttributes) {
    AttributedString text = AttributedStringBuilder::block(
        "Hello", std::string(" "), AttributedStringComponent("World").withColor(red));
    EXPECT_EQ(text.text(), "Hello World");
    EXPECT_TRUE(text.attributesAt(0).empty());
    EXPECT_TRUE(text.attributesAt(5).empty());
    EXPECT_EQ(text.attributesAt(6).foregroundColor, red);
    EXPECT_EQ(text.runs().size(), 2u);

    // An empty block and an absent optional both produce an empty AttributedString.
    EXPECT_EQ(AttributedStringBuilder::block(), AttributedString());
    EXPECT_EQ(AttributedStringBuilder::optional(std::optional<std::string>()), AttributedString());
    EXPECT_EQ(AttributedStringBuilder::block(
                  AttributedStringBuilder::optional(std::optional<std::string>("x")),
                  AttributedStringBuilder::eitherSecond("y"))
                  .text(),
              "xy");
    // either takes a variant. When it holds a component, that component's color is kept.
    std::variant<std::string, AttributedStringComponent> branch =
        AttributedStringComponent("b").withColor(blue);
    EXPECT_EQ(AttributedStringBuilder::either(branch).attributesAt(0).foregroundColor, blue);

    AttributedString three = AttributedStringBuilder::array(
        std::vector<AttributedStringComponent>{AttributedStringComponent("a").withColor(red), "b",
                                               AttributedStringComponent("c").withColor(blue)});
    EXPECT_EQ(three.text(), "abc");
    EXPECT_EQ(three.attributesAt(0).foregroundColor, red);
    EXPECT_TRUE(three.attributesAt(1).empty());
    EXPECT_EQ(three.attributesAt(2).foregroundColor, blue);
    // finalResult returns its input unchanged.
    EXPECT_EQ(AttributedStringBuilder::finalResult(three), three);
}

// A size alone yields no font. With a font, the component's size 20 replaces the font's 30. A font
// without a size uses the system size, not the font's own 30.
TEST(AttributedStringBuilderTest, ASizeCountsOnlyWithAFont) {
    const Font serif{FontDescriptor{"Serif", std::nullopt, FontDescriptor::bold}, 30};
    AttributedStringComponent sized = AttributedStringComponent("x").withFontSize(20);
    EXPECT_FALSE(sized.attributedString().attributesAt(0).font);
    EXPECT_EQ(sized.withFont(serif).attributedString().attributesAt(0).font,
              (Font{serif.descriptor, 20}));
    EXPECT_EQ(
        AttributedStringComponent("x").withFont(serif).attributedString().attributesAt(0).font,
        (Font{serif.descriptor, Font::systemFontSize()}));

    // Built from a Font, the component keeps the descriptor but no size.
    AttributedStringComponent fromFont("x", serif, blue);
    EXPECT_EQ(fromFont.fontDescriptor, serif.descriptor);
    EXPECT_EQ(fromFont.fontSize, std::nullopt);
    EXPECT_EQ(fromFont.color, blue);
}

// italic sets or clears only the italic bit. Clearing it on a plain component leaves an empty
// descriptor rather than nullopt.
TEST(AttributedStringBuilderTest, ItalicTogglesOnlyItsOwnTrait) {
    AttributedStringComponent plain("x");
    auto italic = plain.italic(true);
    ASSERT_TRUE(italic.fontDescriptor);
    EXPECT_EQ(italic.fontDescriptor->symbolicTraits, FontDescriptor::italic);
    EXPECT_EQ(plain.italic(false).fontDescriptor, FontDescriptor{});
    EXPECT_EQ(italic.italic(false).fontDescriptor, FontDescriptor{});

    auto bold = plain.modifyingFontDescriptor([](FontDescriptor& d) {
        d.family = "Sans";
        d.symbolicTraits = FontDescriptor::bold;
    });
    auto boldItalic = bold.italic(true);
    EXPECT_EQ(boldItalic.fontDescriptor->symbolicTraits,
              FontDescriptor::bold | FontDescriptor::italic);
    EXPECT_EQ(boldItalic.fontDescriptor->family, "Sans");
    EXPECT_EQ(boldItalic.italic(false).fontDescriptor, bold.fontDescriptor);
    // Each modifier returns a new component, so plain still has no descriptor.
    EXPECT_EQ(plain.fontDescriptor, std::nullopt);  // modifiers work on copies
}

}  // namespace
