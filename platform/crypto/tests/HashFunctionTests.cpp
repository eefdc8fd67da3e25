#include "platform/crypto/HashFunction.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace platform {
namespace {

using namespace std::string_literals;

// Reference values computed independently (Python's hashlib).
struct Vector {
    std::string name;
    std::string (*hashOf)(std::string_view);
    std::size_t byteCount;
    std::size_t blockByteCount;
    std::string empty;
    std::string abc;
};

template <class H>
std::string hexOf(std::string_view input) {
    return H::hash(input).description();
}

TEST(HashFunction, DigestsOfEveryAlgorithmMatchReferenceValues) {
    const Vector vectors[] = {
        {"MD5", hexOf<MD5>, 16, 64, "d41d8cd98f00b204e9800998ecf8427e",
         "900150983cd24fb0d6963f7d28e17f72"},
        {"SHA1", hexOf<SHA1>, 20, 64, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"SHA256", hexOf<SHA256>, 32, 64,
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"SHA384", hexOf<SHA384>, 48, 128,
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f1"
         "4898b95b",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
         "34c825a7"},
        {"SHA512", hexOf<SHA512>, 64, 128,
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2"
         "877eec2f63b931bd47417a81a538327af927da3e",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
         "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& vector : vectors) {
        SCOPED_TRACE(vector.name);
        EXPECT_EQ(vector.hashOf(""), vector.name + "Digest: " + vector.empty);
        EXPECT_EQ(vector.hashOf("abc"), vector.name + "Digest: " + vector.abc);
        EXPECT_EQ(vector.empty.size(), vector.byteCount * 2);
    }
    EXPECT_EQ(MD5::blockByteCount, 64u);
    EXPECT_EQ(SHA256::blockByteCount, 64u);
    EXPECT_EQ(SHA512::blockByteCount, 128u);
    EXPECT_EQ(MD5Digest::byteCount, 16u);
    EXPECT_EQ(SHA384Digest::byteCount, 48u);
}

TEST(HashFunction, PiecesAndCollectionsFeedTheSameBytesAsOneRun) {
    const std::string text(5000, 'a');
    MD5 pieces;
    pieces.update(text.data(), 1);
    pieces.update(text.data() + 1, 0);
    pieces.update(text.data() + 1, 4999);

    MD5 fromDeque;  // not contiguous: fed through a buffer in several rounds
    fromDeque.update(std::deque<char>(text.begin(), text.end()));

    const auto expected = "MD5Digest: 7aaa7dec709fa4fa82f3746abfd80bdb"s;
    EXPECT_EQ(pieces.finalize().description(), expected);
    EXPECT_EQ(fromDeque.finalize().description(), expected);
    EXPECT_EQ(MD5::hash(text).description(), expected);
}

TEST(HashFunction, ACopyGoesOnIndependentlyAndFinalizingLeavesTheStateRunning) {
    MD5 original;
    original.update(std::string_view("a"));
    MD5 copy = original;
    const auto afterA = original.finalize();
    original.update(std::string_view("bc"));
    copy.update(std::string_view("x"));

    EXPECT_EQ(afterA, MD5::hash(std::string_view("a")));
    EXPECT_EQ(original.finalize(), MD5::hash(std::string_view("abc")));
    EXPECT_EQ(copy.finalize(), MD5::hash(std::string_view("ax")));

    MD5 assigned;
    assigned = original;
    assigned.update(std::string_view("d"));
    EXPECT_EQ(assigned.finalize(), MD5::hash(std::string_view("abcd")));
    EXPECT_EQ(original.finalize(), MD5::hash(std::string_view("abc")));
}

TEST(HashFunction, AMovedFromHasherRefusesUseUntilAnotherIsAssigned) {
    platform::SHA256 hasher;
    hasher.update(std::string_view("ab"));
    platform::SHA256 taken = std::move(hasher);
    const std::string text = "c";
    EXPECT_FALSE(hasher.hasState());
    EXPECT_THROW(hasher.update(text), platform::HashFunctionError);
    EXPECT_THROW(hasher.update(text.data(), 0), platform::HashFunctionError);
    EXPECT_THROW(hasher.finalize(), platform::HashFunctionError);
    // A copy of it has no state either.
    platform::SHA256 copy = hasher;
    EXPECT_THROW(copy.finalize(), platform::HashFunctionError);
    try {
        copy.finalize();
    } catch (const platform::HashFunctionError& error) {
        EXPECT_EQ(error.description(),
                  "HashFunctionError: the hasher was moved from and has no state");
    }
    // The state went with the move, and an assignment brings one back.
    taken.update(text);
    EXPECT_EQ(taken.finalize(), platform::SHA256::hash(std::string_view("abc")));
    hasher = platform::SHA256();
    hasher.update(text);
    EXPECT_EQ(hasher.finalize(), platform::SHA256::hash(text));
}

TEST(HashFunction, DigestsCompareAndHashByTheirBytes) {
    const auto abc = MD5::hash(std::string_view("abc"));
    const MD5Digest same(abc.bytes());
    auto changed = abc.bytes();
    changed[15] ^= 1;
    EXPECT_EQ(abc, same);
    EXPECT_NE(abc, MD5Digest(changed));
    EXPECT_EQ(std::hash<MD5Digest>{}(abc), std::hash<MD5Digest>{}(same));
    std::unordered_set<MD5Digest> set{abc, same, MD5Digest(changed)};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(*abc.begin(), 0x90);
    EXPECT_EQ(std::distance(abc.begin(), abc.end()), 16);
}

}  // namespace
}  // namespace platform
