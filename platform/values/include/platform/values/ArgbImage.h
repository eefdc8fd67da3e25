#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// An image's pixels in memory: `height` rows of `width` pixels from the top, each pixel one
// 32-bit word 0xAARRGGBB (alpha in the top byte, blue in the bottom one, in the machine's
// byte order). `alpha` says whether red, green and blue are already multiplied by alpha.
struct ArgbImage {
    enum class Alpha {
        straight,       // colour and alpha apart, as _NET_WM_ICON holds them
        premultiplied,  // colour multiplied by alpha
    };

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Alpha alpha = Alpha::straight;
    std::vector<std::uint32_t> pixels;

    // Whether it has pixels, and exactly width × height of them.
    bool isWhole() const {
        return width != 0 && height != 0 &&
               pixels.size() == std::uint64_t{width} * std::uint64_t{height};
    }

    friend bool operator==(const ArgbImage&, const ArgbImage&) = default;
};

}  // namespace platform
