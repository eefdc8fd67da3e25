#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <platform/values/AttributedString.h>

#include "Corvalo/Withable.h"

namespace corvalo {

// A piece of text with an optional font, point size and foreground colour. The size only counts
// together with a font: a component with a size and no font carries no font attribute.
struct AttributedStringComponent : Withable<AttributedStringComponent> {
    std::string rawValue;
    std::optional<double> fontSize;
    std::optional<platform::Color> color;
    std::optional<platform::FontDescriptor> fontDescriptor;

    AttributedStringComponent(std::string text) : rawValue(std::move(text)) {}  // NOLINT: literal
    AttributedStringComponent(const char* text) : rawValue(text) {}             // NOLINT: literal
    // Keeps the font's descriptor but not its size.
    AttributedStringComponent(std::string text, std::optional<platform::Font> font,
                              std::optional<platform::Color> color);

    AttributedStringComponent withFont(const platform::Font& font) const;
    AttributedStringComponent withFontSize(double size) const;
    AttributedStringComponent withColor(const platform::Color& color) const;
    // Runs the block on the current descriptor, or on an empty one when there is none, and keeps
    // what it leaves.
    AttributedStringComponent modifyingFontDescriptor(
        const std::function<void(platform::FontDescriptor&)>& block) const;
    // Sets or clears the italic trait, keeping every other trait.
    AttributedStringComponent italic(bool isItalic) const;

    platform::AttributedString attributedString() const;

    friend bool operator==(const AttributedStringComponent&,
                           const AttributedStringComponent&) = default;
};

// A piece an attributed text is built from.
template <class T>
concept Snip = std::same_as<std::remove_cvref_t<T>, platform::AttributedString> ||
    std::same_as<std::remove_cvref_t<T>, AttributedStringComponent> ||
    std::convertible_to<const T&, std::string_view>;

template <Snip T>
platform::AttributedString attributedString(const T& snip) {
    if constexpr (std::same_as<T, platform::AttributedString>) {
        return snip;
    } else if constexpr (std::same_as<T, AttributedStringComponent>) {
        return snip.attributedString();
    } else {
        return platform::AttributedString(std::string(std::string_view(snip)));
    }
}

// Joins pieces of text in order into one attributed text, with optional pieces, either-or
// branches and repeated pieces:
//
//   AttributedStringBuilder::block("Hello", " ", AttributedStringComponent("World").withColor(red))
struct AttributedStringBuilder {
    template <Snip... Snips>
    static platform::AttributedString block(const Snips&... snips) {
        platform::AttributedString result;
        (result.append(attributedString(snips)), ...);
        return result;
    }

    template <Snip A, Snip B>
    static platform::AttributedString pair(const A& first, const B& second) {
        return block(first, second);
    }

    // An absent piece contributes nothing.
    template <Snip T>
    static platform::AttributedString optional(const std::optional<T>& snip) {
        return snip ? attributedString(*snip) : platform::AttributedString();
    }

    template <Snip T>
    static const T& eitherFirst(const T& snip) {
        return snip;
    }
    template <Snip T>
    static const T& eitherSecond(const T& snip) {
        return snip;
    }
    // Whichever branch the value holds.
    template <Snip A, Snip B>
    static platform::AttributedString either(const std::variant<A, B>& branch) {
        return std::visit([](const auto& snip) { return attributedString(snip); }, branch);
    }

    template <Snip T>
    static platform::AttributedString array(const std::vector<T>& snips) {
        platform::AttributedString result;
        for (const T& snip : snips) {
            result.append(attributedString(snip));
        }
        return result;
    }

    template <Snip T>
    static platform::AttributedString finalResult(const T& snip) {
        return attributedString(snip);
    }
};

}  // namespace corvalo
