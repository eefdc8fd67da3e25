#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Corvalo/DataHex.h"
#include "Corvalo/FloatingPointBits.h"
#include "Corvalo/OptionalError.h"
#include "Corvalo/SimpleError.h"
#include "platform/values/InputStream.h"
#include "platform/values/UUID.h"
#include "platform/crypto/HashFunction.h"

namespace corvalo {

// What the conveniences need of a hash function: made fresh, fed byte runs, finalized to a digest
// whose bytes can be walked in order. The platform's MD5 and SHA hashers and PersistentHasher
// qualify.
template <class H>
concept HashFunction = std::default_initializable<H> && std::copyable<H> &&
                       requires(H& hasher, const H& finished, const void* bytes, std::size_t n) {
                           hasher.update(bytes, n);
                           { finished.finalize() } -> std::ranges::input_range;
                       };

// The integers with a fixed width: every integral type but bool and the character types, which
// are text, not numbers.
template <class I>
concept FixedWidthInteger =
    std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char> &&
    !std::same_as<I, wchar_t> && !std::same_as<I, char8_t> && !std::same_as<I, char16_t> &&
    !std::same_as<I, char32_t>;

// The integer's bytes, least significant first, whatever the processor: 1, 2, 4 or 8 of them.
template <HashFunction H, class I>
    requires FixedWidthInteger<I>
void updateInteger(H& hasher, I value) {
    using Unsigned = std::make_unsigned_t<I>;
    const auto bits = static_cast<Unsigned>(value);
    std::uint8_t bytes[sizeof(I)];
    for (std::size_t i = 0; i < sizeof(I); ++i) {
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    hasher.update(bytes, sizeof bytes);
}

// The IEEE 754 bit pattern, least significant byte first; no normalisation (0.0 and -0.0, and
// NaNs with different payloads, feed different bytes).
template <HashFunction H, FixedWidthFloatingPoint F>
void updateFloatingPoint(H& hasher, F value) {
    updateInteger(hasher, bitPattern(value));
}

// The UTF-8 bytes, with no length and no terminator.
template <HashFunction H>
void updateString(H& hasher, std::string_view text) {
    hasher.update(text.data(), text.size());
}

// One byte, 01 or 00. Only a bool binds: a pointer or an integer must be fed by what it is.
template <HashFunction H, class B>
    requires std::same_as<B, bool>
void updateBool(H& hasher, B value) {
    const std::uint8_t byte = value ? 1 : 0;
    hasher.update(&byte, 1);
}

// Where a caller passes none.
inline constexpr std::size_t defaultHashBufferSize = 64 * 1024;

namespace detail {

// The error of a stream that could not be opened or read, naming what failed.
[[noreturn]] void throwStreamFailure(const platform::InputStream& stream);

}  // namespace detail

// The digest of every byte the stream delivers, read bufferSize bytes at a time. The stream is
// opened here and closed before returning. A stream that cannot be opened or fails to read
// throws SimpleError with the stream's description of the failure (a file's names its path);
// bytes are never fed from a failed read. A bufferSize of 0 throws std::invalid_argument, as it
// could never make progress.
template <HashFunction H>
auto hashStream(platform::InputStream& stream, std::size_t bufferSize = defaultHashBufferSize) {
    if (bufferSize == 0) {
        throw std::invalid_argument("hashStream needs a buffer of at least one byte");
    }
    H hasher;
    std::vector<std::uint8_t> buffer(bufferSize);
    stream.open();
    while (stream.hasBytesAvailable()) {
        const ssize_t count = stream.read(buffer.data(), buffer.size());
        if (count < 0) {
            break;
        }
        hasher.update(buffer.data(), static_cast<std::size_t>(count));
    }
    if (stream.status() == platform::InputStream::Status::error) {
        stream.close();
        detail::throwStreamFailure(stream);
    }
    stream.close();
    return hasher.finalize();
}

// The digest of the file's contents. A file that is missing, is not a regular file or cannot be
// read throws SimpleError naming the path, never the digest of empty input.
template <HashFunction H>
auto hashFile(const std::filesystem::path& url, std::size_t bufferSize = defaultHashBufferSize) {
    const std::unique_ptr<platform::InputStream> stream = platform::InputStream::fromFile(url);
    if (!stream) {
        throw OptionalError<platform::InputStream>::nilValue();
    }
    return hashStream<H>(*stream, bufferSize);
}

// A digest's bytes as lowercase hex, two digits a byte, first byte first, nothing between.
template <class D>
    requires requires { D::byteCount; } && std::ranges::input_range<D>
std::string hexString(const D& digest) {
    return hexString(platform::Data(std::vector<std::uint8_t>(digest.begin(), digest.end())));
}

// The UUID holding the digest's 16 bytes in the same order; no version or variant bit changed.
inline platform::UUID uuidFromDigest(const platform::MD5Digest& digest) {
    return platform::UUID(digest.bytes());
}

// The MD5 digest holding the UUID's 16 bytes in the same order.
inline platform::MD5Digest digestFromUUID(const platform::UUID& uuid) {
    return platform::MD5Digest(uuid.bytes());
}

}  // namespace corvalo
