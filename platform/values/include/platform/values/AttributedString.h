#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A colour by its red, green, blue and alpha components, each from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const Color&, const Color&) = default;
};

// What describes a font apart from its size: a family and symbolic traits.
struct FontDescriptor {
    enum SymbolicTrait : std::uint32_t { italic = 1u << 0, bold = 1u << 1, monoSpace = 1u << 10 };

    std::optional<std::string> family;
    // A size kept in the descriptor itself, if any; a font made from it at a size uses that size.
    std::optional<double> size;
    std::uint32_t symbolicTraits = 0;

    // A descriptor with the same attributes and the given traits in place of its own.
    FontDescriptor withSymbolicTraits(std::uint32_t traits) const;

    friend bool operator==(const FontDescriptor&, const FontDescriptor&) = default;
};

// A font: a descriptor at a point size.
struct Font {
    FontDescriptor descriptor;
    double pointSize = 0;

    // The size used for text whose font gives none (13 points).
    static double systemFontSize();
    // A font from the descriptor at the size; nothing for a size that is not positive and finite.
    static std::optional<Font> make(const FontDescriptor& descriptor, double pointSize);

    friend bool operator==(const Font&, const Font&) = default;
};

// The attributes a run of text carries.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;

    bool empty() const { return !font && !foregroundColor; }
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// Text with attributes on runs of it. Runs cover the whole text, in order, and neighbouring
// runs never carry equal attributes (they are merged).
class AttributedString {
public:
    struct Run {
        std::size_t start = 0;  // byte offsets into the UTF-8 text
        std::size_t length = 0;
        TextAttributes attributes;

        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& text() const { return text_; }
    const std::vector<Run>& runs() const { return runs_; }
    // The attributes at a byte offset of the text.
    TextAttributes attributesAt(std::size_t offset) const;

    void append(const AttributedString& other);

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    std::string text_;
    std::vector<Run> runs_;
};

}  // namespace platform
