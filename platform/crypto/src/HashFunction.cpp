#include "platform/crypto/HashFunction.h"

#include <openssl/evp.h>

#include <array>
#include <new>
#include <string>

namespace platform::detail {

namespace {

// The algorithm's implementation, fetched once per process: fetching it again for every hasher
// costs more than hashing a short value.
const EVP_MD* implementation(HashAlgorithm algorithm) {
    static const std::array<EVP_MD*, hashAlgorithmCount> fetched = [] {
        std::array<EVP_MD*, hashAlgorithmCount> all{};
        for (std::size_t i = 0; i < all.size(); ++i) {
            const std::string name(hashAlgorithmName(static_cast<HashAlgorithm>(i)));
            all[i] = EVP_MD_fetch(nullptr, name.c_str(), nullptr);
        }
        return all;
    }();
    const EVP_MD* md = fetched[static_cast<std::size_t>(algorithm)];
    if (md == nullptr) {
        throw HashFunctionError(std::string(hashAlgorithmName(algorithm)) + " is not available");
    }
    return md;
}

EVP_MD_CTX* newContext() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) {
        throw std::bad_alloc();
    }
    return context;
}

void copyInto(void* target, const void* source) {
    if (EVP_MD_CTX_copy_ex(static_cast<EVP_MD_CTX*>(target),
                           static_cast<const EVP_MD_CTX*>(source)) != 1) {
        throw HashFunctionError("copying the running state failed");
    }
}

}  // namespace

void HashContext::Free::operator()(void* context) const {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

HashContext::HashContext(HashAlgorithm algorithm) : context_(newContext()) {
    if (EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_.get()), implementation(algorithm),
                          nullptr) != 1) {
        throw HashFunctionError("starting a hash computation failed");
    }
}

namespace {

// A copy of the state, or none for none.
void* copyOf(const void* context) {
    if (context == nullptr) {
        return nullptr;
    }
    EVP_MD_CTX* copied = newContext();
    try {
        copyInto(copied, context);
    } catch (...) {
        EVP_MD_CTX_free(copied);
        throw;
    }
    return copied;
}

}  // namespace

HashContext::HashContext(const HashContext& other) : context_(copyOf(other.context_.get())) {}

HashContext& HashContext::operator=(const HashContext& other) {
    if (this != &other) {
        context_.reset(copyOf(other.context_.get()));
    }
    return *this;
}

HashContext::~HashContext() = default;

void HashContext::requireState() const {
    if (!context_) {
        throw HashFunctionError("the hasher was moved from and has no state");
    }
}

void HashContext::update(const void* bytes, std::size_t count) {
    requireState();
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_.get()), bytes, count) != 1) {
        throw HashFunctionError("feeding bytes failed");
    }
}

void HashContext::finalize(std::uint8_t* digest) const {
    requireState();
    // Finishing consumes an EVP state, so a copy is finished and this one goes on.
    std::unique_ptr<void, Free> finishing(newContext());
    copyInto(finishing.get(), context_.get());
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(finishing.get()), digest, nullptr) != 1) {
        throw HashFunctionError("finishing a hash computation failed");
    }
}

std::string hexText(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::size_t hashBytes(const std::uint8_t* bytes, std::size_t count) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes), count));
}

}  // namespace platform::detail
