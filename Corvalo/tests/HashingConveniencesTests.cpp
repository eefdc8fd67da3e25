#include "Corvalo/HashingConveniences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corvalo/PersistentHasher.h"
#include "platform/testing/TestSupport.h"

namespace corvalo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A hash function that keeps every run it is fed, so the exact bytes and pieces can be seen.
struct RecordingHasher {
    std::vector<Bytes> runs;
    void update(const void* bytes, std::size_t count) {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        runs.emplace_back(first, first + count);
    }
    std::vector<Bytes> finalize() const { return runs; }
};

template <class Feed>
Bytes fed(Feed feed) {
    RecordingHasher hasher;
    feed(hasher);
    Bytes all;
    for (const auto& run : hasher.runs) {
        all.insert(all.end(), run.begin(), run.end());
    }
    return all;
}

TEST(HashingConveniences, EachKindFeedsItsFixedByteForm) {
    struct Row {
        const char* name;
        Bytes bytes;
        Bytes expected;
    };
    const Row rows[] = {
        {"Int32 1", fed([](auto& h) { updateInteger(h, std::int32_t{1}); }), {1, 0, 0, 0}},
        {"UInt16 0x1234", fed([](auto& h) { updateInteger(h, std::uint16_t{0x1234}); }),
         {0x34, 0x12}},
        {"Int8 -1", fed([](auto& h) { updateInteger(h, std::int8_t{-1}); }), {0xFF}},
        {"Int64 -2", fed([](auto& h) { updateInteger(h, std::int64_t{-2}); }),
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Double 1.0", fed([](auto& h) { updateFloatingPoint(h, 1.0); }),
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"Float -0.0", fed([](auto& h) { updateFloatingPoint(h, -0.0f); }), {0, 0, 0, 0x80}},
        {"empty text", fed([](auto& h) { updateString(h, ""); }), {}},
        {"two-byte letter", fed([](auto& h) { updateString(h, "\xC3\xA9"); }), {0xC3, 0xA9}},
        {"true", fed([](auto& h) { updateBool(h, true); }), {0x01}},
        {"false", fed([](auto& h) { updateBool(h, false); }), {0x00}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.bytes, row.expected);
    }
}

// A pointer or an integer never reaches the Boolean feed by conversion.
template <class T>
concept FeedsAsBool = requires(RecordingHasher& hasher, T value) { updateBool(hasher, value); };
static_assert(FeedsAsBool<bool>);
static_assert(!FeedsAsBool<int>);
static_assert(!FeedsAsBool<const char*>);
static_assert(!FeedsAsBool<int*>);
static_assert(!FeedsAsBool<double>);
template <class T>
concept FeedsAsInteger =
    requires(RecordingHasher& hasher, T value) { updateInteger(hasher, value); };
static_assert(FeedsAsInteger<long long> && FeedsAsInteger<std::uint8_t>);
static_assert(!FeedsAsInteger<bool> && !FeedsAsInteger<char> && !FeedsAsInteger<double>);

TEST(HashingConveniences, TheSameFeedsWorkOnEveryHashFunction) {
    platform::SHA256 sha;
    updateString(sha, "ab");
    updateString(sha, "c");
    EXPECT_EQ(hexString(sha.finalize()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    PersistentHasher persistent;
    updateInteger(persistent, std::int64_t{1});
    EXPECT_EQ(persistent.finalize(), persistentHashValue(std::int64_t{1}));
    EXPECT_EQ(hexString(platform::MD5().finalize()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(HashingConveniences, AStreamIsReadInBufferSizedPiecesAndFedExactlyWhatWasRead) {
    const auto ten = platform::Data::fromString("0123456789");
    platform::InputStream stream(ten);
    const auto runs = hashStream<RecordingHasher>(stream, 4);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size(), 4u);
    EXPECT_EQ(runs[1].size(), 4u);
    EXPECT_EQ(runs[2].size(), 2u);
    EXPECT_EQ(stream.status(), platform::InputStream::Status::closed);

    platform::InputStream again(ten);
    EXPECT_EQ(hashStream<platform::MD5>(again, 4), platform::MD5::hash(ten));

    platform::InputStream stalled(ten);
    EXPECT_THROW(hashStream<platform::MD5>(stalled, 0), std::invalid_argument);
}

// Delivers three bytes, then fails as a device that went away would.
class FailingStream final : public platform::InputStream {
public:
    ssize_t read(std::uint8_t* buffer, std::size_t maxLength) override {
        if (reads_++ == 0) {
            std::fill_n(buffer, std::min<std::size_t>(maxLength, 3), 'x');
            return 3;
        }
        fail("device went away");
        return -1;
    }
    bool hasBytesAvailable() const override { return status() == Status::open; }

private:
    int reads_ = 0;
};

TEST(HashingConveniences, AReadErrorStopsHashingAndIsReported) {
    FailingStream stream;
    try {
        hashStream<RecordingHasher>(stream, 8);
        ADD_FAILURE() << "a failed read gave a digest";
    } catch (const SimpleError& error) {
        EXPECT_EQ(error.message, "device went away");
    }
}

TEST(HashingConveniences, FilesHashToTheirContentsAndUnreadableOnesNameThePath) {
    platform::testing::TemporaryDirectory directory;
    platform::testing::writeFile(directory.path() / "ten", "0123456789");
    platform::testing::writeFile(directory.path() / "empty", "");
    EXPECT_EQ(hashFile<platform::MD5>(directory.path() / "ten", 4),
              platform::MD5::hash(std::string_view("0123456789")));
    EXPECT_EQ(hexString(hashFile<PersistentHasher>(directory.path() / "empty", 4)),
              "d41d8cd98f00b204e9800998ecf8427e");

    for (const auto& unreadable : {directory.path() / "missing", directory.path()}) {
        SCOPED_TRACE(unreadable.string());
        try {
            hashFile<platform::MD5>(unreadable, 4);
            ADD_FAILURE() << "an unreadable file gave a digest";
        } catch (const SimpleError& error) {
            EXPECT_NE(error.message.find(unreadable.string()), std::string::npos);
        }
    }
}

TEST(HashingConveniences, DigestsAndUUIDsConvertBothWaysByteForByte) {
    const auto abc = platform::MD5::hash(std::string_view("abc"));
    const platform::UUID uuid = uuidFromDigest(abc);
    EXPECT_EQ(uuid.uuidString(), "90015098-3CD2-4FB0-D696-3F7D28E17F72");
    EXPECT_EQ(digestFromUUID(uuid), abc);
    const platform::UUID fresh;
    EXPECT_EQ(uuidFromDigest(digestFromUUID(fresh)), fresh);
}

}  // namespace
}  // namespace corvalo
