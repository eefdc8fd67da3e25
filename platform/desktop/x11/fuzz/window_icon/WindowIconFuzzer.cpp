// _NET_WM_ICON values from other clients: choosing an icon never reads outside the value or
// overflows, and the icon chosen is whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/desktop/x11/WindowIcon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint32_t> values(size / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes, values.size() * 4);
    const std::uint32_t largest = size % 4 == 0 ? 256 : 1u << (size % 4 * 4);
    const auto icon = platform::chooseWindowIcon(values, largest);
    if (!icon) return 0;
    if (!icon->isWhole()) std::abort();
    return 0;
}
