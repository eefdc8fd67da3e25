#pragma once

#include <string>
#include <string_view>

namespace quillary {

// The text in canonical composition (NFC), so that canonically equivalent texts become the
// same bytes; malformed UTF-8 is kept as it is.
std::string canonicalText(std::string_view text);

// Compares two texts by Unicode scalar values after canonical composition: case-sensitive
// and independent of the user's locale. Negative, zero or positive.
int compareCanonically(std::string_view a, std::string_view b);

}  // namespace quillary
