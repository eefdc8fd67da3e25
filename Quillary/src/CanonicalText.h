#pragma once

#include <string>
#include <string_view>

namespace quillary {

// The text in canonical composition (NFC), so that canonically equivalent texts become the
// same bytes; malformed UTF-8 is kept as it is.
std::string canonicalText(std::string_view text);

}  // namespace quillary
