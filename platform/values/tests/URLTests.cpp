#include "platform/values/URL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/values/NSError.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::URL;
using Hint = URL::DirectoryHint;
using Components = std::vector<std::string>;

URL parsed(const std::string& text) {
    auto url = URL::parse(text);
    if (!url) {
        throw std::invalid_argument("test URL does not parse: " + text);
    }
    return *url;
}

TEST(URLTest, ParsesReferencesAndRefusesOtherText) {
    struct Case {
        std::string text;
        bool valid;
        std::optional<std::string> scheme;
    };
    const std::vector<Case> cases = {
        {"file:///a/b", true, "file"},
        {"myapp://callback?code=1#x", true, "myapp"},
        {"HTTPS://example.org/", true, "HTTPS"},
        {"relative/path", true, std::nullopt},
        {"/absolute/path", true, std::nullopt},
        {"", false, std::nullopt},
        {"has space", false, std::nullopt},
        {"bad%zzescape", false, std::nullopt},
        {std::string("file:///a\0b", 11), false, std::nullopt},
        {"http://[::1", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = URL::parse(c.text);
        ASSERT_EQ(url.has_value(), c.valid) << c.text;
        if (url) {
            EXPECT_EQ(url->relativeString(), c.text);
            EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        }
    }
    const std::vector<std::pair<std::string, std::optional<std::string>>> hosts = {
        {"https://Example.org/feed", "Example.org"},
        {"http://user:secret@127.0.0.1:8080/x", "127.0.0.1"},
        {"http://[::1]:80/x", "::1"},
        {"file:///a/b", ""},
        {"relative/path", std::nullopt},
    };
    for (const auto& [text, host] : hosts) EXPECT_EQ(parsed(text).host(), host) << text;
    EXPECT_TRUE(parsed("FILE:///x").isFileURL());
    EXPECT_FALSE(parsed("files:///x").isFileURL());
}

TEST(URLTest, FileURLsFromPathTexts) {
    struct Case {
        std::string path;
        Hint hint;
        std::string absolute;
        std::string decodedPath;
        bool directory;
    };
    const std::vector<Case> cases = {
        {"/a/b", Hint::inferFromPath, "file:///a/b", "/a/b", false},
        {"/a/b/", Hint::inferFromPath, "file:///a/b/", "/a/b/", true},
        {"/a/b", Hint::isDirectory, "file:///a/b/", "/a/b/", true},
        {"/a/b/", Hint::notDirectory, "file:///a/b/", "/a/b/", true},
        {"/with space/100%/é?#", Hint::inferFromPath, "file:///with%20space/100%25/%C3%A9%3F%23",
         "/with space/100%/é?#", false},
        {"/C:/x", Hint::inferFromPath, "file:///C:/x", "/C:/x", false},
    };
    for (const auto& c : cases) {
        const URL url = URL::fileURL(c.path, c.hint);
        EXPECT_EQ(url.absoluteString(), c.absolute) << c.path;
        EXPECT_EQ(url.path(), c.decodedPath) << c.path;
        EXPECT_EQ(url.hasDirectoryPath(), c.directory) << c.path;
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.baseURL(), nullptr);
    }
}

TEST(URLTest, RelativeFileURLsResolveAgainstTheirBase) {
    const URL base = URL::fileURL("/a/b/", Hint::isDirectory);
    struct Case {
        std::string path;
        Hint hint;
        std::string relative;
        std::string absolute;
    };
    const std::vector<Case> cases = {
        {"c/y.txt", Hint::inferFromPath, "c/y.txt", "file:///a/b/c/y.txt"},
        {"../c/y.txt", Hint::inferFromPath, "../c/y.txt", "file:///a/c/y.txt"},
        {"", Hint::isDirectory, "./", "file:///a/b/"},
        {"..", Hint::isDirectory, "../", "file:///a/"},
        {"../../../..", Hint::isDirectory, "../../../../", "file:///"},
        {"a:b", Hint::inferFromPath, "a%3Ab", "file:///a/b/a%3Ab"},
    };
    for (const auto& c : cases) {
        const URL url = URL::fileURL(c.path, c.hint, base);
        EXPECT_EQ(url.relativeString(), c.relative) << c.path;
        EXPECT_EQ(url.absoluteString(), c.absolute) << c.path;
        ASSERT_NE(url.baseURL(), nullptr);
        EXPECT_EQ(*url.baseURL(), base);
        EXPECT_EQ(url.scheme(), "file");
        EXPECT_EQ(url.absoluteURL(), parsed(c.absolute));
    }
    // Without a base a relative path is taken from the current directory.
    const URL here = URL::fileURL("x.txt");
    EXPECT_EQ(here.path(), (std::filesystem::current_path() / "x.txt").native());
}

TEST(URLTest, ResolvesReferencesAsTheStandardDoes) {
    // The examples of RFC 3986 section 5.4 against its base.
    const URL base = parsed("http://a/b/c/d;p?q");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const auto& [reference, expected] : cases) {
        const auto url = URL::parse(reference, base);
        ASSERT_TRUE(url) << reference;
        EXPECT_EQ(url->absoluteString(), expected) << reference;
    }
}

TEST(URLTest, PathComponentsStandardisingAndTheContainingDirectory) {
    struct Case {
        std::string text;
        Components components;
        std::string standardized;
        std::string containing;
    };
    const std::vector<Case> cases = {
        {"file:///a/b", {"/", "a", "b"}, "file:///a/b", "file:///a/"},
        {"file:///a/b/", {"/", "a", "b"}, "file:///a/b/", "file:///a/"},
        {"file:///", {"/"}, "file:///", "file:///"},
        {"file:///a//b", {"/", "a", "b"}, "file:///a/b", "file:///a//"},
        {"file:///a//../b", {"/", "a", "..", "b"}, "file:///b", "file:///a//../"},
        {"file:///a/./b/../c", {"/", "a", ".", "b", "..", "c"}, "file:///a/c", "file:///a/./b/../"},
        {"file:///../../x", {"/", "..", "..", "x"}, "file:///x", "file:///../../"},
        {"file:///a/b/..", {"/", "a", "b", ".."}, "file:///a/", "file:///a/b/../../"},
        {"file:///a%20b/c%2Fd", {"/", "a b", "c/d"}, "file:///a%20b/c%2Fd", "file:///a%20b/"},
        {"x/../../y", {"x", "..", "..", "y"}, "../y", "x/../../"},
        // Percent-encoded dots are dot segments too.
        {"file:///a/b/%2e", {"/", "a", "b", "."}, "file:///a/b/", "file:///a/b/%2e/../"},
        {"file:///a/b/.%2E/c", {"/", "a", "b", "..", "c"}, "file:///a/c", "file:///a/b/.%2E/"},
        {"x/..", {"x", ".."}, "./", "x/../../"},
        {"y", {"y"}, "y", "./"},
        {"http://host", {}, "http://host", "http://host/"},
        {"http://h/a/b?q#f", {"/", "a", "b"}, "http://h/a/b?q#f", "http://h/a/?q#f"},
    };
    for (const auto& c : cases) {
        const URL url = parsed(c.text);
        EXPECT_EQ(url.pathComponents(), c.components) << c.text;
        EXPECT_EQ(url.standardized().relativeString(), c.standardized) << c.text;
        EXPECT_EQ(url.deletingLastPathComponent().relativeString(), c.containing) << c.text;
        EXPECT_TRUE(url.deletingLastPathComponent().hasDirectoryPath() ||
                    url.deletingLastPathComponent().pathComponents().empty())
            << c.text;
    }
}

TEST(URLTest, AppendingComponentsAndExtensions) {
    const URL directory = URL::fileURL("/store/", Hint::isDirectory);
    const URL file = URL::fileURL("/store/model");
    EXPECT_EQ(directory.appendingPathComponent("Model.sqlite").absoluteString(),
              "file:///store/Model.sqlite");
    EXPECT_EQ(file.appendingPathComponent("sub dir", Hint::isDirectory).absoluteString(),
              "file:///store/model/sub%20dir/");
    EXPECT_EQ(file.appendingPathComponent("/a/b").pathComponents(),
              (Components{"/", "store", "model", "a", "b"}));
    EXPECT_EQ(file.appendingPathExtension("momd").lastPathComponent(), "model.momd");
    EXPECT_EQ(directory.appendingPathExtension("d").absoluteString(), "file:///store.d/");
    EXPECT_EQ(parsed("http://host").appendingPathComponent("x").absoluteString(), "http://host/x");

    const std::vector<std::pair<std::string, std::string>> extensions = {
        {"/a/b.txt", "txt"},   {"/a/b", ""},   {"/a/.hidden", ""},     {"/a/b.", ""},
        {"/a/b.tar.gz", "gz"}, {"/a.d/b", ""}, {"/a/b.json/", "json"},
    };
    for (const auto& [path, extension] : extensions) {
        EXPECT_EQ(URL::fileURL(path).pathExtension(), extension) << path;
    }
}

TEST(URLTest, EqualityGoesByTextAndBase) {
    const URL base = URL::fileURL("/a/", Hint::isDirectory);
    const URL relative = URL::fileURL("b", Hint::inferFromPath, base);
    const URL absolute = URL::fileURL("/a/b");
    EXPECT_NE(relative, absolute);
    EXPECT_EQ(relative.absoluteURL(), absolute);
    EXPECT_EQ(relative, URL::fileURL("b", Hint::inferFromPath, base));
    EXPECT_NE(relative, URL::fileURL("b", Hint::inferFromPath, URL::fileURL("/c/")));
    EXPECT_NE(URL::fileURL("/a/b/"), absolute);
    const std::unordered_set<URL> set = {relative, absolute, relative.absoluteURL()};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(relative.description(), "b -- file:///a/");
}

TEST(URLTest, ReachabilityAndFileSystemPaths) {
    platform::testing::TemporaryDirectory root;
    std::ofstream(root.path() / "here.txt") << "x";
    const URL present = URL::fileURL(root.path() / "here.txt");
    EXPECT_TRUE(present.checkResourceIsReachable());
    EXPECT_TRUE(URL::fileURL(root.path(), Hint::isDirectory).checkResourceIsReachable());
    EXPECT_EQ(present.fileSystemPath(), root.path() / "here.txt");

    const auto codeOf = [](const URL& url) -> std::int64_t {
        try {
            url.checkResourceIsReachable();
        } catch (const platform::NSError& error) {
            EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
            return error.code();
        }
        return 0;
    };
    EXPECT_EQ(codeOf(URL::fileURL(root.path() / "missing")), 260);
    EXPECT_EQ(codeOf(parsed("file:///tmp%00/x")), 260);
    EXPECT_EQ(codeOf(parsed("https://example.org/")), 262);
    EXPECT_THROW(parsed("https://example.org/").fileSystemPath(), std::invalid_argument);
    EXPECT_THROW(parsed("file:///tmp%00/x").fileSystemPath(), std::invalid_argument);
}

}  // namespace
