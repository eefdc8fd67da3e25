// Bytes per second through PersistentHasher (64 MiB fed in 1 MiB updates) against OpenSSL's MD5
// called directly on the same bytes in the same run; then the cost of feeding a dictionary of
// 100 000 integer pairs, kept in hash order (sorted while feeding) and in key order, beside the
// MD5 of the same 1.6 MB already laid out.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

#include "Corvalo/PersistentHasher.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kTotal = 64 * kMiB;
constexpr std::int64_t kPairs = 100'000;
constexpr int kRounds = 7;

// The best of several rounds, in seconds; the sink keeps each result alive.
template <class Run>
double best(Run run, std::uint8_t& sink) {
    double fastest = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        sink ^= run();
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return fastest;
}

std::uint8_t openSslMd5(const std::vector<std::uint8_t>& chunk, std::size_t total) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    for (std::size_t fed = 0; fed < total; fed += chunk.size()) {
        EVP_DigestUpdate(context, chunk.data(), chunk.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    EVP_DigestFinal_ex(context, digest, nullptr);
    EVP_MD_CTX_free(context);
    return digest[0];
}

}  // namespace

int main() {
    std::uint8_t sink = 0;
    std::vector<std::uint8_t> chunk(kMiB);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }

    // Alternate the two so neither gets a warmer machine.
    double ours = 1e30;
    double peer = 1e30;
    for (int pass = 0; pass < 2; ++pass) {
        ours = std::min(ours, best(
                                  [&] {
                                      corvalo::PersistentHasher hasher;
                                      for (std::size_t fed = 0; fed < kTotal; fed += kMiB) {
                                          hasher.update(chunk.data(), chunk.size());
                                      }
                                      return hasher.finalize().bytes()[0];
                                  },
                                  sink));
        peer = std::min(peer, best([&] { return openSslMd5(chunk, kTotal); }, sink));
    }
    const double mib = static_cast<double>(kTotal) / kMiB;
    std::printf("persistent hashing: PersistentHasher %.0f MiB/s, OpenSSL MD5 direct %.0f MiB/s, "
                "ratio %.3f (target >= 0.95)\n",
                mib / ours, mib / peer, peer / ours);

    std::unordered_map<std::int64_t, std::int64_t> hashed;
    std::map<std::int64_t, std::int64_t> ordered;
    std::vector<std::uint8_t> laidOut;
    for (std::int64_t key = 0; key < kPairs; ++key) {
        const std::int64_t value = key * 7919 % 100'003;
        hashed.emplace(key * 2654435761 % 1'000'003, value);
    }
    for (const auto& [key, value] : hashed) {
        ordered.emplace(key, value);
    }
    for (const auto& [key, value] : ordered) {
        for (const std::int64_t number : {key, value}) {
            for (int i = 0; i < 8; ++i) {
                laidOut.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(number) >>
                                                            (8 * i)));
            }
        }
    }
    const auto hashedValue = corvalo::persistentHashValue(hashed);
    if (hashedValue != corvalo::persistentHashValue(ordered) ||
        hashedValue.internalDigest != platform::MD5::hash(laidOut)) {
        std::printf("persistent hashing: dictionary digests disagree\n");
        return 1;
    }
    const double unordered =
        best([&] { return corvalo::persistentHashValue(hashed).bytes()[0]; }, sink);
    const double sorted =
        best([&] { return corvalo::persistentHashValue(ordered).bytes()[0]; }, sink);
    const double raw = best([&] { return platform::MD5::hash(laidOut).bytes()[0]; }, sink);
    std::printf("persistent hashing: dictionary of %lld integer pairs: hash-ordered %.2f ms "
                "(%.0f ns a pair), key-ordered %.2f ms, MD5 of the same %.1f MB laid out %.2f ms\n",
                static_cast<long long>(hashed.size()), unordered * 1e3,
                unordered * 1e9 / static_cast<double>(hashed.size()), sorted * 1e3,
                static_cast<double>(laidOut.size()) / 1e6, raw * 1e3);
    // Keeps every result observable, so no round can be optimised away.
    std::printf("persistent hashing: checksum %02x\n", sink);
    return 0;
}
