/*
 * Builds fonts, font descriptors and attributed text, where the text is one string and its styling
 * is a list of runs, each giving a byte range its attributes. Runs are kept in byte order, and
 * append merges an incoming run into the last one when their attributes are equal, so text
 * appended in the same style extends a run instead of adding one.
 */
#include "platform/values/AttributedString.h"

#include <cmath>

namespace platform {

FontDescriptor FontDescriptor::withSymbolicTraits(std::uint32_t traits) const {
    FontDescriptor derived = *this;
    derived.symbolicTraits = traits;
    return derived;
}

double Font::systemFontSize() { return 13.0; }

std::optional<Font> Font::make(const FontDescriptor& descriptor, double pointSize) {
    // Written as a negated comparison so that a NaN size, which fails every comparison, is refused
    // along with zero and negative sizes.
    if (!(pointSize > 0) || !std::isfinite(pointSize)) {
        return std::nullopt;
    }
    return Font{descriptor, pointSize};
}

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(std::move(text)) {
    // An empty text gets no run at all, so attributesAt finds nothing and returns default
    // attributes.
    if (!text_.empty()) {
        runs_.push_back(Run{0, text_.size(), std::move(attributes)});
    }
}

TextAttributes AttributedString::attributesAt(std::size_t offset) const {
    for (const Run& run : runs_) {
        if (offset >= run.start && offset < run.start + run.length) {
            return run.attributes;
        }
    }
    return {};
}

void AttributedString::append(const AttributedString& other) {
    if (&other == this) {
        // The runs are read while runs are added: a text doubling itself reads a copy.
        const AttributedString copy = other;
        append(copy);
        return;
    }
    // Incoming runs are shifted by the old length: "ab" then "cd" in another style gives runs at 0
    // and 2, each 2 bytes long.
    const std::size_t base = text_.size();
    text_ += other.text_;
    for (const Run& run : other.runs_) {
        if (!runs_.empty() && runs_.back().attributes == run.attributes) {
            runs_.back().length += run.length;
        } else {
            runs_.push_back(Run{base + run.start, run.length, run.attributes});
        }
    }
}

}  // namespace platform
