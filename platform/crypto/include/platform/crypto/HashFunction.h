#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>

#include "platform/values/Error.h"

namespace platform {

// The hash algorithms of the crypto library that the system uses.
enum class HashAlgorithm { md5, sha1, sha256, sha384, sha512 };
inline constexpr std::size_t hashAlgorithmCount = 5;

// The algorithm's name as the crypto library knows it: "MD5", "SHA256".
constexpr std::string_view hashAlgorithmName(HashAlgorithm algorithm) {
    constexpr std::string_view names[hashAlgorithmCount] = {"MD5", "SHA1", "SHA256", "SHA384",
                                                            "SHA512"};
    return names[static_cast<std::size_t>(algorithm)];
}

// Raised when the crypto library cannot provide an algorithm (a build or a policy without it)
// or runs out of memory while hashing.
class HashFunctionError : public Error {
public:
    explicit HashFunctionError(std::string what) : what_(std::move(what)) {}
    std::string description() const override { return "HashFunctionError: " + what_; }

private:
    std::string what_;
};

// A run of bytes that a hash function can be fed: any range whose elements are single bytes.
template <class R>
concept ByteCollection =
    std::ranges::input_range<R> && sizeof(std::ranges::range_value_t<R>) == 1 &&
    (std::integral<std::ranges::range_value_t<R>> ||
     std::same_as<std::ranges::range_value_t<R>, std::byte>);

namespace detail {

// The running state of one hash computation. Copying copies the state, so the copy goes on
// from the same point independently. Moving takes the state away: a moved-from context (and a
// copy of one) has none, and feeding or finishing it throws HashFunctionError until another
// context is assigned to it.
class HashContext {
public:
    explicit HashContext(HashAlgorithm algorithm);
    HashContext(const HashContext& other);
    HashContext& operator=(const HashContext& other);
    HashContext(HashContext&&) noexcept = default;
    HashContext& operator=(HashContext&&) noexcept = default;
    ~HashContext();

    bool hasState() const noexcept { return context_ != nullptr; }
    // Throws HashFunctionError when there is no state.
    void requireState() const;

    void update(const void* bytes, std::size_t count);
    // Writes the digest of everything fed so far; the state itself goes on unchanged.
    void finalize(std::uint8_t* digest) const;

private:
    struct Free {
        void operator()(void* context) const;
    };
    std::unique_ptr<void, Free> context_;
};

std::string hexText(const std::uint8_t* bytes, std::size_t count);
std::size_t hashBytes(const std::uint8_t* bytes, std::size_t count);

}  // namespace detail

// The finished value of a hash function: a fixed number of bytes in the order the algorithm
// emits them.
template <class Algorithm>
class HashDigest {
public:
    static constexpr std::size_t byteCount = Algorithm::digestByteCount;
    using Bytes = std::array<std::uint8_t, byteCount>;

    explicit constexpr HashDigest(const Bytes& bytes) : bytes_(bytes) {}

    const Bytes& bytes() const { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return byteCount; }
    auto begin() const { return bytes_.begin(); }
    auto end() const { return bytes_.end(); }

    // "<name>Digest: " and the bytes as lowercase hex.
    std::string description() const {
        return std::string(Algorithm::name) + "Digest: " + detail::hexText(data(), byteCount);
    }

    friend bool operator==(const HashDigest&, const HashDigest&) = default;

private:
    Bytes bytes_;
};

// A hash function of one algorithm: created fresh, fed any number of times, finalized to a
// digest. A value: copying it copies the running state. A moved-from hasher has no state: using
// it throws HashFunctionError until a hasher is assigned to it.
template <class Algorithm>
class Hasher {
public:
    using Digest = HashDigest<Algorithm>;
    static constexpr std::size_t blockByteCount = Algorithm::blockByteCount;

    Hasher() : context_(Algorithm::algorithm) {}

    bool hasState() const noexcept { return context_.hasState(); }
    // Throws HashFunctionError when the hasher has been moved from.
    void requireState() const { context_.requireState(); }

    // An empty range changes nothing.
    void update(const void* bytes, std::size_t count) {
        if (count > 0) {
            context_.update(bytes, count);
        } else {
            context_.requireState();
        }
    }

    // Each contiguous region in order; a range that is not contiguous goes through a buffer.
    template <ByteCollection R>
    void update(const R& bytes) {
        if constexpr (std::ranges::contiguous_range<R> && std::ranges::sized_range<R>) {
            update(std::ranges::data(bytes), std::ranges::size(bytes));
        } else {
            std::array<std::uint8_t, 4096> buffer;
            std::size_t filled = 0;
            for (auto byte : bytes) {
                buffer[filled++] = static_cast<std::uint8_t>(byte);
                if (filled == buffer.size()) {
                    update(buffer.data(), filled);
                    filled = 0;
                }
            }
            update(buffer.data(), filled);
        }
    }

    Digest finalize() const {
        typename Digest::Bytes bytes;
        context_.finalize(bytes.data());
        return Digest(bytes);
    }

    // The digest of the bytes alone.
    template <ByteCollection R>
    static Digest hash(const R& bytes) {
        Hasher hasher;
        hasher.update(bytes);
        return hasher.finalize();
    }

private:
    detail::HashContext context_;
};

// What a hasher needs to know of its algorithm.
template <HashAlgorithm A, std::size_t DigestBytes, std::size_t BlockBytes>
struct HashAlgorithmTraits {
    static constexpr HashAlgorithm algorithm = A;
    static constexpr std::size_t digestByteCount = DigestBytes;
    static constexpr std::size_t blockByteCount = BlockBytes;
    static constexpr std::string_view name = hashAlgorithmName(A);
};

using MD5 = Hasher<HashAlgorithmTraits<HashAlgorithm::md5, 16, 64>>;
using SHA1 = Hasher<HashAlgorithmTraits<HashAlgorithm::sha1, 20, 64>>;
using SHA256 = Hasher<HashAlgorithmTraits<HashAlgorithm::sha256, 32, 64>>;
using SHA384 = Hasher<HashAlgorithmTraits<HashAlgorithm::sha384, 48, 128>>;
using SHA512 = Hasher<HashAlgorithmTraits<HashAlgorithm::sha512, 64, 128>>;
using MD5Digest = MD5::Digest;
using SHA1Digest = SHA1::Digest;
using SHA256Digest = SHA256::Digest;
using SHA384Digest = SHA384::Digest;
using SHA512Digest = SHA512::Digest;

}  // namespace platform

// In-process hashing of a digest: its bytes, as any byte run is hashed.
template <class Algorithm>
struct std::hash<platform::HashDigest<Algorithm>> {
    std::size_t operator()(const platform::HashDigest<Algorithm>& digest) const noexcept {
        return platform::detail::hashBytes(digest.data(), digest.size());
    }
};
