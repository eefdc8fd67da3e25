/*
 * Tests the comparison helpers, which turn values, text, JSON-encodable records, raw data or file
 * URLs into resources and write an expectation and result pair into a folder for side-by-side
 * inspection. The resource tests read the produced bytes back as text and check their exact layout
 * and file extension. The fixture captures standard output and replaces the file viewer with a
 * recorder. Each write test can then check what was printed, which files appeared and which paths
 * would have been revealed. Failed writes are expected as NSError values in the Cocoa error
 * domain.
 */
#include "Corvalo/ComparingForTests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/values/NSError.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace comparing = corvalo::ComparingForTests;
using comparing::Resource;
using platform::URL;
using Paths = std::vector<std::filesystem::path>;

// Copies the resource's bytes into a std::string so the tests can compare them exactly.
std::string textOf(const Resource& resource) {
    const auto& bytes = resource.bytes()->data.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// Reads the whole file in binary mode, so line ends are compared byte for byte.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Encodes "zeta" before "alpha", so the key order in the output shows whether the encoder sorts
// keys.
struct Record {
    void encode(platform::Encoder& encoder) const {
        auto container = encoder.container();
        container.encode(std::string("last"), "zeta");
        container.encode(std::vector<std::int64_t>{1, 2}, "alpha");
    }
};

TEST(ComparingForTestsTest, ResourceMakers) {
    const Resource empty = Resource::text("");
    EXPECT_TRUE(empty.bytes()->data.empty());
    EXPECT_EQ(empty.bytes()->fileExtension, "txt");

    const Resource numbers = Resource::describing(std::vector<int>{1, 2, 3});
    // Elements are joined with ",\n" and wrapped in brackets, and the whole description ends in
    // ",\n".
    EXPECT_EQ(textOf(numbers), "[1,\n2,\n3],\n");
    EXPECT_EQ(numbers.bytes()->fileExtension, "txt");
    EXPECT_EQ(textOf(Resource::describing(std::vector<std::string>{"a", "b"})),
              "[\"a\",\n\"b\"],\n");
    EXPECT_EQ(textOf(Resource::describing(URL::fileURL("/a b"))), "file:///a%20b,\n");
    // White space before a part goes; empty parts are passed over.
    EXPECT_EQ(textOf(Resource::describingText(", a,   \n b , , c")), "a,\nb ,\nc,\n");
    // Splitting the text above on commas gives "", " a", "   \n b ", " " and " c". Leading white
    // space goes, the empty parts drop out, and "b " keeps its trailing space. Text of only spaces
    // leaves no part and so yields nothing.
    EXPECT_EQ(textOf(Resource::describingText("  ")), "");
    // Unicode spaces and line ends are white space too: no-break, ideographic and thin spaces,
    // next line, line and paragraph separators. A zero-width space is none.
    EXPECT_EQ(textOf(Resource::describingText("a, \u00A0b, \u3000\u2009c, \u0085\u2028\u2029d")),
              "a,\nb,\nc,\nd,\n");
    EXPECT_EQ(textOf(Resource::describingText("\u00A0\u2028")), "");
    EXPECT_EQ(textOf(Resource::describingText(", \u200Bx")), "\u200Bx,\n");

    const Resource json = Resource::json(Record{});
    EXPECT_EQ(json.bytes()->fileExtension, "json");
    // The default JSON form sorts keys and indents by two spaces, so "alpha" comes first. A plain
    // JSONEncoder passed in keeps encoding order on one line.
    EXPECT_EQ(textOf(json), "{\n  \"alpha\": [\n    1,\n    2\n  ],\n  \"zeta\": \"last\"\n}");
    EXPECT_EQ(textOf(Resource::json(Record{}, platform::JSONEncoder{})),
              "{\"zeta\":\"last\",\"alpha\":[1,2]}");
}

class ComparingForTestsWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder captures this, so TearDown must put back an empty viewer before the fixture
        // is destroyed.
        comparing::setFileViewer([this](const Paths& paths) { revealed.push_back(paths); });
    }
    void TearDown() override { comparing::setFileViewer({}); }

    // What was printed.
    std::string write(const Resource& expectation, const Resource& result,
                      const std::optional<URL>& folder, const std::optional<std::string>& context,
                      bool reveal) {
        ::testing::internal::CaptureStdout();
        // On a throw the capture is still ended before rethrowing, so the next test does not start
        // with standard output captured.
        try {
            comparing::writeForComparison(expectation, result, folder, context, reveal);
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }

    platform::testing::TemporaryDirectory root;
    std::vector<Paths> revealed;
};

TEST_F(ComparingForTestsWriteTest, WritesBothSidesAndTheContextIntoTheFolder) {
    // The two levels below the temporary root do not exist yet, so the write must create the whole
    // path.
    const auto folder = root.path() / "deep" / "er";
    const URL folderURL = URL::fileURL(folder, URL::DirectoryHint::isDirectory);
    const std::string printed =
        write(Resource::text("expected"), Resource::data(platform::Data::fromString("{}"), "json"),
              folderURL, "why", true);
    EXPECT_EQ(printed, "Comparing files in " + folderURL.description() + "\n");
    EXPECT_EQ(fileText(folder / "expectation.txt"), "expected");
    EXPECT_EQ(fileText(folder / "result.json"), "{}");
    EXPECT_EQ(fileText(folder / "context.txt"), "why");
    // Only the two compared files are revealed, expectation first, then result; context.txt is not
    // revealed.
    EXPECT_EQ(revealed, (std::vector<Paths>{{folder / "expectation.txt", folder / "result.json"}}));

    // Bytes replace what is there; nothing is revealed unless asked.
    write(Resource::text("again"), Resource::data({}, ""), folderURL, std::nullopt, false);
    // With an empty extension, the result file is named plain "result".
    EXPECT_EQ(fileText(folder / "expectation.txt"), "again");
    EXPECT_TRUE(std::filesystem::exists(folder / "result"));
    EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(ComparingForTestsWriteTest, CopiesFilesOnceAndReportsFileErrors) {
    std::ofstream(root.path() / "plain") << "no extension";
    std::ofstream(root.path() / "data.csv") << "a,b";
    const URL folder = URL::fileURL(root.path() / "out", URL::DirectoryHint::isDirectory);
    // URL resources are copied, and each copy keeps the extension of its source, or none.
    const Resource plain = Resource::url(URL::fileURL(root.path() / "plain"));
    const Resource csv = Resource::url(URL::fileURL(root.path() / "data.csv"));
    write(plain, csv, folder, std::nullopt, false);
    EXPECT_EQ(fileText(root.path() / "out" / "expectation"), "no extension");
    EXPECT_EQ(fileText(root.path() / "out" / "result.csv"), "a,b");

    // Returns the NSError code of a failed write, or 0 when nothing was thrown. Any other
    // exception type escapes and fails the test.
    const auto codeOf = [&](const Resource& expectation, const Resource& result,
                            const URL& target) -> std::int64_t {
        try {
            write(expectation, result, target, std::nullopt, false);
        } catch (const platform::NSError& error) {
            EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
            return error.code();
        }
        return 0;
    };
    // Copying the same files into the folder that already holds them is refused.
    EXPECT_EQ(codeOf(plain, csv, folder), 516);
    // A missing source file and a non-file URL each give their own code. Every case uses a fresh
    // target folder, so only the source differs.
    EXPECT_EQ(codeOf(Resource::url(URL::fileURL(root.path() / "gone")), csv,
                     URL::fileURL(root.path() / "other", URL::DirectoryHint::isDirectory)),
              260);
    EXPECT_EQ(codeOf(Resource::url(*URL::parse("https://example.org/x")), csv,
                     URL::fileURL(root.path() / "third", URL::DirectoryHint::isDirectory)),
              262);
    // A folder that cannot be made: a file stands in its way.
    EXPECT_NE(codeOf(csv, csv,
                     URL::fileURL(root.path() / "plain" / "sub", URL::DirectoryHint::isDirectory)),
              0);
}

TEST_F(ComparingForTestsWriteTest, WithoutAFolderEachCallGetsANewOneInTheTemporaryDirectory) {
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    // Checking previous keeps "unset" apart from "set to empty" when restoring.
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    setenv("TMPDIR", root.path().c_str(), 1);
    write(Resource::text("a"), Resource::text("b"), std::nullopt, std::nullopt, false);
    write(Resource::text("a"), Resource::text("b"), std::nullopt, std::nullopt, false);
    if (previous) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::vector<std::filesystem::path> folders;
    // Two writes without a folder leave two distinct subfolders with names of equal length, each
    // holding its own expectation.txt.
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        folders.push_back(entry.path());
        EXPECT_EQ(entry.path().filename().string().size(), 36u);
        EXPECT_TRUE(std::filesystem::exists(entry.path() / "expectation.txt"));
    }
    EXPECT_EQ(folders.size(), 2u);
}

}  // namespace
