#pragma once

#include <memory>
#include <string_view>

#include "platform/values/Data.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class UnicodeSet;
U_NAMESPACE_END

namespace platform {

// A set of Unicode code points (on ICU's UnicodeSet). Any code point up to U+10FFFF may be a
// member, surrogates included, as in the sets that other tools build from bitmaps.
class CharacterSet {
public:
    CharacterSet();
    ~CharacterSet();
    CharacterSet(const CharacterSet& other);
    CharacterSet& operator=(const CharacterSet& other);
    CharacterSet(CharacterSet&&) noexcept;
    CharacterSet& operator=(CharacterSet&&) noexcept;

    // The code points of a UTF-8 text.
    static CharacterSet characters(std::string_view text);
    // Every code point from first to last, both included.
    static CharacterSet range(char32_t first, char32_t last);
    // Unicode decimal digits (general category Nd).
    static CharacterSet decimalDigits();
    // Unicode letters and marks (categories L and M).
    static CharacterSet letters();
    // Letters, marks and numbers (categories L, M and N).
    static CharacterSet alphanumerics();
    // What a regular expression's \w matches: alphabetic characters, marks, decimal digits,
    // connector punctuation ("_" among them) and the two zero-width joiners.
    static CharacterSet wordCharacters();
    // Space separators (category Zs) and the tab; line and paragraph separators (Zl, Zp), the
    // line feed, vertical tab, form feed, carriage return and next line (U+0085).
    static CharacterSet whitespacesAndNewlines();

    CharacterSet united(const CharacterSet& other) const;
    bool contains(char32_t codePoint) const;
    bool empty() const;

    // One bit a code point, code point k at bit k mod 8 of byte k div 8: 8,192 bytes for
    // U+0000 to U+FFFF, then for each further plane that has members its number in one byte
    // and its 8,192 bytes.
    Data bitmapRepresentation() const;

    friend bool operator==(const CharacterSet& a, const CharacterSet& b);

private:
    explicit CharacterSet(std::unique_ptr<icu::UnicodeSet> set);
    std::unique_ptr<icu::UnicodeSet> set_;
};

}  // namespace platform
