/*
 * Builds a random version 4 identifier: the constructor fills its bytes from getrandom and then
 * fixes the version and variant bits. uuidString writes the bytes as uppercase hex with a dash
 * before bytes 4, 6, 8 and 10.
 */
#include "platform/values/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

UUID::UUID() : bytes_{} {
    std::size_t filled = 0;
    while (filled < bytes_.size()) {
        // getrandom may return fewer bytes than asked, so the loop continues from where it
        // stopped, and an EINTR interruption simply retries.
        const ssize_t got = getrandom(bytes_.data() + filled, bytes_.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Without a random source no identifier can be told apart from another.
            std::fputs("No random source for UUIDs\n", stderr);
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    // Example: byte 0xAB becomes 0x4B here, and 0xFF at byte 8 becomes 0xBF.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

}  // namespace platform
