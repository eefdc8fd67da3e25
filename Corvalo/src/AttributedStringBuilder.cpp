#include "Corvalo/AttributedStringBuilder.h"

namespace corvalo {

AttributedStringComponent::AttributedStringComponent(std::string text,
                                                     std::optional<platform::Font> font,
                                                     std::optional<platform::Color> color)
    : rawValue(std::move(text)), color(std::move(color)) {
    if (font) {
        fontDescriptor = font->descriptor;
    }
}

AttributedStringComponent AttributedStringComponent::withFont(const platform::Font& font) const {
    return with([&](AttributedStringComponent& copy) { copy.fontDescriptor = font.descriptor; });
}

AttributedStringComponent AttributedStringComponent::withFontSize(double size) const {
    return with([&](AttributedStringComponent& copy) { copy.fontSize = size; });
}

AttributedStringComponent AttributedStringComponent::withColor(
    const platform::Color& newColor) const {
    return with([&](AttributedStringComponent& copy) { copy.color = newColor; });
}

AttributedStringComponent AttributedStringComponent::modifyingFontDescriptor(
    const std::function<void(platform::FontDescriptor&)>& block) const {
    return with([&](AttributedStringComponent& copy) {
        platform::FontDescriptor descriptor =
            copy.fontDescriptor.value_or(platform::FontDescriptor{});
        block(descriptor);
        copy.fontDescriptor = std::move(descriptor);
    });
}

AttributedStringComponent AttributedStringComponent::italic(bool isItalic) const {
    return modifyingFontDescriptor([&](platform::FontDescriptor& descriptor) {
        std::uint32_t traits = descriptor.symbolicTraits;
        traits = isItalic
                     ? (traits | platform::FontDescriptor::italic)
                     : (traits & ~static_cast<std::uint32_t>(platform::FontDescriptor::italic));
        descriptor = descriptor.withSymbolicTraits(traits);
    });
}

platform::AttributedString AttributedStringComponent::attributedString() const {
    platform::TextAttributes attributes;
    if (fontDescriptor) {
        attributes.font = platform::Font::make(*fontDescriptor,
                                               fontSize.value_or(platform::Font::systemFontSize()));
    }
    attributes.foregroundColor = color;
    return platform::AttributedString(rawValue, std::move(attributes));
}

}  // namespace corvalo
