/*
 * Wraps an ICU UnicodeSet as a value-type set of code points: each CharacterSet owns its own set,
 * a copy clones it, and a move hands it over. Sets come from a text's code points, a code-point
 * range, or ICU property patterns for the built-in classes. They are combined by union, queried by
 * membership, and exported as a bitmap.
 */
#include "platform/values/CharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace platform {

namespace {

// Patterns use invariant characters only (US_INV); a pattern ICU cannot parse is treated as a
// programming error and thrown.
std::unique_ptr<icu::UnicodeSet> fromPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto set = std::make_unique<icu::UnicodeSet>(icu::UnicodeString(pattern, -1, US_INV), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU refused a built-in character class");
    }
    return set;
}

// One bit per code point of a 65,536-code-point plane: 65536 / 8 = 8192 bytes.
constexpr std::size_t kPlaneBytes = 8192;

}  // namespace

CharacterSet::CharacterSet() : set_(std::make_unique<icu::UnicodeSet>()) {}
CharacterSet::CharacterSet(std::unique_ptr<icu::UnicodeSet> set) : set_(std::move(set)) {}
CharacterSet::~CharacterSet() = default;
CharacterSet::CharacterSet(const CharacterSet& other)
    : set_(std::make_unique<icu::UnicodeSet>(*other.set_)) {}
CharacterSet& CharacterSet::operator=(const CharacterSet& other) {
    if (this != &other) {
        set_ = std::make_unique<icu::UnicodeSet>(*other.set_);
    }
    return *this;
}
CharacterSet::CharacterSet(CharacterSet&&) noexcept = default;
CharacterSet& CharacterSet::operator=(CharacterSet&&) noexcept = default;

// addAll on a string adds each of its code points separately, not the string as a single element.
CharacterSet CharacterSet::characters(std::string_view text) {
    auto set = std::make_unique<icu::UnicodeSet>();
    set->addAll(icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
    return CharacterSet(std::move(set));
}

CharacterSet CharacterSet::range(char32_t first, char32_t last) {
    auto set = std::make_unique<icu::UnicodeSet>();
    // ICU pins a start above U+10FFFF down to U+10FFFF, which would add that code point.
    if (first <= last && first <= 0x10FFFF) {
        set->add(static_cast<UChar32>(first),
                 static_cast<UChar32>(std::min<char32_t>(last, 0x10FFFF)));
    }
    return CharacterSet(std::move(set));
}

CharacterSet CharacterSet::decimalDigits() { return CharacterSet(fromPattern("[:Nd:]")); }
CharacterSet CharacterSet::letters() { return CharacterSet(fromPattern("[[:L:][:M:]]")); }
CharacterSet CharacterSet::alphanumerics() {
    return CharacterSet(fromPattern("[[:L:][:M:][:N:]]"));
}

CharacterSet CharacterSet::wordCharacters() {
    return CharacterSet(fromPattern("[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200C\\u200D]"));
}
CharacterSet CharacterSet::whitespacesAndNewlines() {
    return CharacterSet(fromPattern("[[:Zs:][:Zl:][:Zp:]\\u0009-\\u000D\\u0085]"));
}

CharacterSet CharacterSet::united(const CharacterSet& other) const {
    auto set = std::make_unique<icu::UnicodeSet>(*set_);
    set->addAll(*other.set_);
    return CharacterSet(std::move(set));
}

bool CharacterSet::contains(char32_t codePoint) const {
    // Values above U+10FFFF are never members; this is checked before the cast to the signed
    // UChar32.
    return codePoint <= 0x10FFFF && set_->contains(static_cast<UChar32>(codePoint));
}

bool CharacterSet::empty() const { return set_->isEmpty(); }

// Layout: 8192 bytes for plane 0, always present, then for each later plane holding a member, one
// byte with the plane number followed by that plane's 8192 bytes. U+0041 sets bit 1 of byte 8;
// U+1F600 appends byte 1 and a plane with bit 0 of byte 7872 set.
Data CharacterSet::bitmapRepresentation() const {
    std::vector<std::uint8_t> bytes(kPlaneBytes, 0);
    std::vector<std::uint8_t> plane;
    int currentPlane = 0;
    auto flushPlane = [&] {
        // Plane 0 bits go straight into bytes, so only later planes are flushed as a number plus
        // their block.
        if (currentPlane > 0) {
            bytes.push_back(static_cast<std::uint8_t>(currentPlane));
            bytes.insert(bytes.end(), plane.begin(), plane.end());
        }
    };
    // UnicodeSet ranges are sorted, so each plane is started once and flushed before the next. The
    // loop visits every member code point, so its cost grows with the size of the set.
    for (int32_t i = 0; i < set_->getRangeCount(); ++i) {
        for (UChar32 c = set_->getRangeStart(i); c <= set_->getRangeEnd(i); ++c) {
            int planeOfC = c >> 16;
            if (planeOfC != currentPlane) {
                flushPlane();
                currentPlane = planeOfC;
                plane.assign(kPlaneBytes, 0);
            }
            auto offset = static_cast<std::size_t>(c & 0xFFFF);
            (planeOfC == 0 ? bytes : plane)[offset / 8] |=
                static_cast<std::uint8_t>(1u << (offset % 8));
        }
    }
    flushPlane();
    return Data(std::move(bytes));
}

bool operator==(const CharacterSet& a, const CharacterSet& b) { return *a.set_ == *b.set_; }

}  // namespace platform
