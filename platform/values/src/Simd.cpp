#include "platform/values/Simd.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform {

float rsqrtEstimate(float s) {
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
#else
    // A software estimate of comparable accuracy: the classic bit-level first guess,
    // refined once, with the special values the hardware estimate gives.
    if (std::isnan(s) || s < 0) return std::numeric_limits<float>::quiet_NaN();
    if (s == 0) return std::numeric_limits<float>::infinity();
    if (std::isinf(s)) return 0.0f;
    float guess = std::bit_cast<float>(0x5f3759dfu - (std::bit_cast<std::uint32_t>(s) >> 1));
    return guess * (1.5f - 0.5f * s * guess * guess);
#endif
}

}  // namespace platform
