#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool isValidUtf8(std::string_view text);

// The UTF-8 bytes of one code point (up to U+10FFFF; surrogates are encoded as they are, for
// callers that filter them).
std::string utf8Encoded(char32_t codePoint);

// Latin-1 (ISO 8859-1) text in UTF-8: each byte is the code point of its value.
std::string latin1ToUtf8(std::string_view text);

}  // namespace platform
