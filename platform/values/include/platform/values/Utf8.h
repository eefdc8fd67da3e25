#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool isValidUtf8(std::string_view text);

// The code point a UTF-8 text begins with and the number of bytes it takes; nothing when the
// text is empty or does not begin with a well-formed sequence (as isValidUtf8 judges).
struct LeadingCodePoint {
    char32_t codePoint = 0;
    std::size_t length = 0;
};
std::optional<LeadingCodePoint> leadingCodePoint(std::string_view text);

// The UTF-8 bytes of one code point (up to U+10FFFF; surrogates are encoded as they are, for
// callers that filter them).
std::string utf8Encoded(char32_t codePoint);

// Latin-1 (ISO 8859-1) text in UTF-8: each byte is the code point of its value.
std::string latin1ToUtf8(std::string_view text);

}  // namespace platform
