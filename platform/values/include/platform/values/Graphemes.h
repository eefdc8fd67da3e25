#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

// Text positions in user-perceived characters (extended grapheme clusters, as ICU's character
// break iterator finds them): a flag of two regional indicators, an emoji with skin tone or
// joiners, a letter with combining marks are one character each. Text is UTF-8; ill-formed
// bytes count as one character each, as their replacement characters would.

// The byte offsets where characters begin, followed by the text's size: for "ab" {0, 1, 2},
// for "" {0}.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

// The characters themselves, as views into the text: "ab" gives "a", "b".
std::vector<std::string_view> graphemes(std::string_view text);

// How many characters the text holds.
std::size_t graphemeCount(std::string_view text);

}  // namespace platform
