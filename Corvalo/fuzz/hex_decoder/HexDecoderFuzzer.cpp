// Hex text from anywhere: decoding never crashes, and whatever it accepts encodes to text that
// decodes back to the same bytes, with or without the 0x prefix.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Corvalo/DataHex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    platform::Data decoded;
    try {
        decoded = corvalo::fromHexString(text);
    } catch (const corvalo::DataHexError&) {
        return 0;
    }
    // Never more bytes than half the text, rounded up.
    if (decoded.size() > (size + 1) / 2) {
        std::abort();
    }
    const std::string encoded = corvalo::hexString(decoded);
    if (encoded.size() != decoded.size() * 2 || corvalo::fromHexString(encoded) != decoded ||
        corvalo::fromHexString("0x" + encoded) != decoded) {
        std::abort();
    }
    return 0;
}
