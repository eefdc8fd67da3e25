#pragma once

#include <cstdint>

namespace platform {

// Typed error codes of the platform's frameworks. Each is just the integer, tagged with the
// framework it belongs to, so that codes of different frameworks do not mix. Most codes are
// signed; a few frameworks define theirs as unsigned.
template <class Framework, class Raw = std::int64_t>
struct FrameworkErrorCode {
    using RawValue = Raw;
    Raw rawValue = 0;
    friend bool operator==(const FrameworkErrorCode&, const FrameworkErrorCode&) = default;
};

#define PLATFORM_FRAMEWORK_ERROR(name, raw)         \
    struct name {                                   \
        using Code = FrameworkErrorCode<name, raw>; \
    }

PLATFORM_FRAMEWORK_ERROR(URLError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(CocoaError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(MTLCommandBufferError, std::uint64_t);
PLATFORM_FRAMEWORK_ERROR(MKError, std::uint64_t);
PLATFORM_FRAMEWORK_ERROR(MLModelError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(GKError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(PKPaymentError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(CKError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(CNError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(EKError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(PHPhotosError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(SKError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(HKError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(MPError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(AVError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(CLError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(CBError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(CBATTError, std::int64_t);
PLATFORM_FRAMEWORK_ERROR(UNError, std::int64_t);

#undef PLATFORM_FRAMEWORK_ERROR

}  // namespace platform
