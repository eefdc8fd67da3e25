#pragma once

#include <string>

namespace platform {

// The standard text of a 64-bit float: the shortest decimal digits that read back as the
// same value. Integral values keep one fractional digit ("10.0", "-0.0"), magnitudes
// below 1e-4 or above 2^54 switch to exponent form with a signed two-digit exponent
// ("1e-05", "2.5e+20"), and the special values read "nan", "inf" and "-inf".
std::string numberText(double value);

}  // namespace platform
