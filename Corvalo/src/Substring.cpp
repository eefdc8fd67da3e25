#include "Corvalo/Substring.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/values/Graphemes.h"

namespace corvalo {

// The base text with its character boundaries, found once and shared by every window on it.
struct Substring::Text {
    explicit Text(std::string value)
        : text(std::move(value)), boundaries(platform::graphemeBoundaries(text)) {}

    std::string text;
    // Byte offsets where characters begin, then the text's size.
    std::vector<std::size_t> boundaries;
};

namespace {

using Case = Substring::WindowError::Case;

std::size_t characterAt(const std::vector<std::size_t>& boundaries, std::size_t byteOffset) {
    const auto found = std::lower_bound(boundaries.begin(), boundaries.end(), byteOffset);
    if (found == boundaries.end() || *found != byteOffset) {
        throw std::out_of_range("a window end lies outside the text or inside a character");
    }
    return static_cast<std::size_t>(found - boundaries.begin());
}

}  // namespace

Substring::Substring(std::string base) : base_(std::make_shared<const Text>(std::move(base))) {
    upper_ = characterCount();
}

Substring::Substring(std::string base, Range range)
    : base_(std::make_shared<const Text>(std::move(base))) {
    if (range.lowerBound > range.upperBound) {
        throw std::out_of_range("a window's lower end lies after its upper end");
    }
    lower_ = characterAt(base_->boundaries, range.lowerBound);
    upper_ = characterAt(base_->boundaries, range.upperBound);
}

Substring::Substring(std::shared_ptr<const Text> base, std::size_t lower, std::size_t upper)
    : base_(std::move(base)), lower_(lower), upper_(upper) {}

const std::string& Substring::base() const { return base_->text; }

Substring::Range Substring::range() const {
    return {base_->boundaries[lower_], base_->boundaries[upper_]};
}

std::string_view Substring::text() const {
    const Range bytes = range();
    return std::string_view(base_->text)
        .substr(bytes.lowerBound, bytes.upperBound - bytes.lowerBound);
}

std::size_t Substring::characterCount() const { return base_->boundaries.size() - 1; }

Substring Substring::window(std::size_t lower, std::size_t upper) const {
    return Substring(base_, lower, upper);
}

std::optional<std::size_t> Substring::offset(std::size_t from, std::int64_t count,
                                             std::size_t limit) const {
    // Character positions fit easily in 64 signed bits; the comparisons below never form
    // from + count before knowing it stays within the text.
    const auto start = static_cast<std::int64_t>(from);
    const auto bound = static_cast<std::int64_t>(limit);
    const auto size = static_cast<std::int64_t>(characterCount());
    if (count > 0) {
        if (bound >= start && count > bound - start) return std::nullopt;
        if (count > size - start) return std::nullopt;
    } else if (count < 0) {
        if (bound <= start && count < bound - start) return std::nullopt;
        if (count < -start) return std::nullopt;
    }
    return static_cast<std::size_t>(start + count);
}

namespace {

std::size_t orThrow(std::optional<std::size_t> position, Case failure) {
    if (!position) throw Substring::WindowError(failure);
    return *position;
}

}  // namespace

Substring Substring::advancingWindow(std::int64_t count) const {
    if (count < 0) {
        const std::size_t lower = orThrow(offset(lower_, count, 0), Case::exceedsLowerBound);
        const std::size_t upper = orThrow(offset(upper_, count, lower), Case::exceedsLowerBound);
        return window(lower, upper);
    }
    if (count > 0) {
        const std::size_t upper =
            orThrow(offset(upper_, count, characterCount()), Case::exceedsUpperBound);
        const std::size_t lower = orThrow(offset(lower_, count, upper), Case::exceedsUpperBound);
        return window(lower, upper);
    }
    return *this;
}

Substring Substring::advancingWindowToStart() const { return window(0, upper_ - lower_); }

Substring Substring::advancingWindowToEnd() const {
    return window(characterCount() - (upper_ - lower_), characterCount());
}

Substring Substring::advancingUpperBound(std::int64_t count) const {
    if (count > 0) {
        return window(lower_,
                      orThrow(offset(upper_, count, characterCount()), Case::exceedsUpperBound));
    }
    if (count < 0) {
        return window(lower_, orThrow(offset(upper_, count, lower_), Case::exceedsLowerBound));
    }
    return *this;
}

Substring Substring::advancingLowerBound(std::int64_t count) const {
    if (count > 0) {
        return window(orThrow(offset(lower_, count, upper_), Case::exceedsUpperBound), upper_);
    }
    if (count < 0) {
        return window(orThrow(offset(lower_, count, 0), Case::exceedsLowerBound), upper_);
    }
    return *this;
}

// Each in-place form builds the new window first, so a throw leaves this one untouched.
void Substring::advanceWindow(std::int64_t count) { *this = advancingWindow(count); }
void Substring::advanceWindowToStart() { *this = advancingWindowToStart(); }
void Substring::advanceWindowToEnd() { *this = advancingWindowToEnd(); }
void Substring::advanceUpperBound(std::int64_t count) { *this = advancingUpperBound(count); }
void Substring::advanceLowerBound(std::int64_t count) { *this = advancingLowerBound(count); }

std::string Substring::WindowError::description() const {
    switch (case_) {
        case Case::exceedsLowerBound:
            return "WindowError.exceedsLowerBound";
        case Case::exceedsUpperBound:
            return "WindowError.exceedsUpperBound";
    }
    return "WindowError";
}

}  // namespace corvalo
