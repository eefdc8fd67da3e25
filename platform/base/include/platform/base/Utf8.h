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

}  // namespace platform
