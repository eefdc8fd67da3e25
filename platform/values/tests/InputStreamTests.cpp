#include "platform/values/InputStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/testing/TestSupport.h"

namespace {

using platform::InputStream;

std::string readAll(InputStream& stream, std::size_t piece) {
    std::string text;
    std::vector<std::uint8_t> buffer(piece);
    stream.open();
    while (stream.hasBytesAvailable()) {
        ssize_t count = stream.read(buffer.data(), buffer.size());
        if (count <= 0) {
            break;
        }
        text.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(count));
    }
    stream.close();
    return text;
}

TEST(InputStreamTest, BytesAndFilesAreReadWholeInPieces) {
    InputStream bytes(platform::Data::fromString("0123456789"));
    EXPECT_EQ(readAll(bytes, 4), "0123456789");

    platform::testing::TemporaryDirectory directory;
    std::ofstream(directory.path() / "ten") << "abcdefghij";
    auto file = InputStream::fromFile(directory.path() / "ten");
    EXPECT_EQ(readAll(*file, 3), "abcdefghij");
    EXPECT_EQ(file->status(), InputStream::Status::closed);
    EXPECT_FALSE(file->error());
}

TEST(InputStreamTest, AFileThatCannotBeReadPutsTheStreamInTheErrorState) {
    platform::testing::TemporaryDirectory directory;
    ASSERT_EQ(mkfifo((directory.path() / "fifo").c_str(), 0600), 0);
    for (auto name : {"missing", "fifo", ""}) {
        auto stream = InputStream::fromFile(directory.path() / name);
        stream->open();  // a FIFO with no writer must not block here
        std::uint8_t byte;
        EXPECT_EQ(stream->status(), InputStream::Status::error) << name;
        EXPECT_FALSE(stream->hasBytesAvailable()) << name;
        EXPECT_EQ(stream->read(&byte, 1), -1) << name;
        ASSERT_TRUE(stream->error()) << name;
        EXPECT_NE(stream->error()->find(directory.path().string()), std::string::npos) << name;
    }
}

}  // namespace
