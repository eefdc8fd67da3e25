/*
 * Checks the corvalo URL path helpers through tables. Each row names two URLs and the text
 * expected back: a path, or the error description when a helper throws corvalo::RelativePathError,
 * so successes and failures sit side by side. The helpers under test compute relative paths and
 * URLs by walking up to a common ancestor or by a prefix rule. They also find common ancestors and
 * directories, test lexical containment, turn Windows drive paths into file URLs, check
 * reachability on disk and render error texts. Every failing assertion streams its URL pair so the
 * row names itself.
 */
#include "Corvalo/URLRelativePaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace {

using platform::URL;
using Components = std::vector<std::string>;
using PathCase = corvalo::RelativePathError::Case;

// A file URL; a trailing "/" makes it a directory URL.
URL file(const std::string& path) { return URL::fileURL(path); }

// Dereferences the parse result without a check, so every text given here must parse; it makes
// URLs that fileURL cannot, such as other schemes or a file URL without a path.
URL parsed(const std::string& text) { return *URL::parse(text); }

// What an operation gives, or the error's description.
template <class Operation>
auto outcome(Operation&& operation) -> std::string {
    // Only RelativePathError is caught, so any other exception still fails the test; error rows
    // compare against the caught description.
    try {
        return operation();
    } catch (const corvalo::RelativePathError& error) {
        return error.description();
    }
}

// One table row: source, target and the expected path or error description.
struct PairCase {
    URL from;
    URL to;
    std::string expected;
};

TEST(URLRelativePathsTest, AncestorFamilyRelativePaths) {
    // For /a/b/x.txt to /a/c/y.txt, the directory /a/b is left once, giving "..", and then c/y.txt
    // follows, giving "../c/y.txt". A directory target that equals the source's directory gives
    // empty text.
    const std::vector<PairCase> cases = {
        {file("/a/b/x.txt"), file("/a/c/y.txt"), "../c/y.txt"},
        {file("/a/b/"), file("/a/b/c/d.txt"), "c/d.txt"},
        {file("/a/b/c.txt"), file("/a/b/"), ""},
        {file("/a/b/"), file("/a/b/c/d/"), "c/d/"},
        {file("/a/b/"), file("/a/"), "../"},
        {file("/a/b/x.txt"), file("/a/b/x.txt"), ""},
        {file("/a/b/"), file("/a/b/"), ""},
        {file("/x/y/z.txt"), file("/p/q.txt"), "../../p/q.txt"},
        {file("/a/b"), file("/a/b/c"), "c"},
        {file("/"), file("/x"), "x"},
        // Dot segments are standardised away before the walk, even above the root.
        {file("/a/../b/x.txt"), file("/a/c.txt"), "../a/c.txt"},
        {file("/../../../a/x.txt"), file("/b/y.txt"), "../b/y.txt"},
        {file("/a/./b/"), file("/a/b/../c/"), "../c/"},
        {file("/a//b/x.txt"), file("/a/c.txt"), "../c.txt"},
        // A file URL without a path has no component to leave: the walk still ends.
        {parsed("file:"), parsed("file:c/d"), "c/d"},
        // Relative URLs are taken where they resolve to.
        {URL::fileURL("x.txt", URL::DirectoryHint::inferFromPath, file("/a/b/")),
         file("/a/c/y.txt"), "../c/y.txt"},
        {parsed("http://h/a/x"), file("/a/y"), "URL.RelativePathError.mismatchedURLScheme"},
        {file("/a/x"), parsed("/a/y"), "URL.RelativePathError.mismatchedURLScheme"},
        {parsed("http://h/a/x"), parsed("http://h/a/y"),
         "URL.RelativePathError.oneOrBothURLsNotFilepathURL"},
    };
    for (const auto& c : cases) {
        // The lambda defers the call so that outcome can catch what it throws.
        EXPECT_EQ(outcome([&] { return corvalo::relativePath(c.from, c.to); }), c.expected)
            << c.from << " -> " << c.to;
    }
    // The component form splits the same answer into segments, with ".." for each level left.
    EXPECT_EQ(corvalo::relativePathComponents(file("/a/b/x.txt"), file("/a/c/y.txt")),
              (Components{"..", "c", "y.txt"}));
}

TEST(URLRelativePathsTest, RelativeURLsResolveToTheTarget) {
    // Each relative URL resolves back to its target, so the expected strings are the targets'
    // absolute forms. An identical file pair resolves to the file's directory.
    const std::vector<PairCase> cases = {
        {file("/a/b/x.txt"), file("/a/c/y.txt"), "file:///a/c/y.txt"},
        {file("/a/b/"), file("/a/b/c/d.txt"), "file:///a/b/c/d.txt"},
        {file("/a/b/c.txt"), file("/a/b/"), "file:///a/b/"},
        {file("/a/b/"), file("/a/b/c/d/"), "file:///a/b/c/d/"},
        {file("/a/b/x.txt"), file("/a/b/x.txt"), "file:///a/b/"},
        {file("/x/y/z.txt"), file("/p/"), "file:///p/"},
        {file("/a//b/x.txt"), file("/a/c.txt"), "file:///a/c.txt"},
    };
    for (const auto& c : cases) {
        const URL relative = corvalo::relativeURL(c.from, c.to);
        // ASSERT stops the test when the base is missing, before absoluteString would be compared.
        ASSERT_NE(relative.baseURL(), nullptr) << c.from << " -> " << c.to;
        EXPECT_EQ(relative.absoluteString(), c.expected) << c.from << " -> " << c.to;
    }
    // The relative string matches what relativePath gives, and the base is /a/b/, the directory
    // holding x.txt.
    const URL fromFile = corvalo::relativeURL(file("/a/b/x.txt"), file("/a/c/y.txt"));
    EXPECT_EQ(fromFile.relativeString(), "../c/y.txt");
    EXPECT_EQ(*fromFile.baseURL(), file("/a/b/"));
}

TEST(URLRelativePathsTest, PrefixFamily) {
    // The prefix rule differs from the ancestor walk: a file compared with itself gives "f" rather
    // than empty text, /a/b/ to /a/ gives ".." without a slash, and two http URLs of one scheme
    // give a path where relativePath threw.
    const std::vector<PairCase> cases = {
        {file("/a/"), file("/a/b/c"), "b/c"},
        {file("/"), file("/x"), "x"},
        {file("/a/b/f"), file("/a/c/g"), "../c/g"},
        {file("/a/b/"), file("/a/"), ".."},
        {file("/a/b/f"), file("/a/b/f"), "f"},
        {file("/../a/f"), file("/a/g/"), "g"},
        {parsed("http://h/a/b/f"), parsed("http://h/a/c"), "../c"},
        {parsed("http://h/a/f"), file("/a/g"), "URL.RelativePathError.mismatchedURLScheme"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome([&] { return corvalo::prefixRelativePath(c.from, c.to); }), c.expected)
            << c.from << " -> " << c.to;
    }
    EXPECT_EQ(corvalo::prefixRelativePathComponents(file("/a/b/f"), file("/a/c/g")),
              (Components{"..", "c", "g"}));

    const URL relative = corvalo::prefixRelativeURL(file("/a/b/f"), file("/a/c/g"));
    EXPECT_EQ(relative.absoluteString(), "file:///a/c/g");
    // Here the base is the source URL itself, not its directory.
    EXPECT_EQ(*relative.baseURL(), file("/a/b/f"));
    // The file-URL test comes before the scheme test.
    EXPECT_EQ(outcome([] {
                  // description() only turns a returned URL into text for outcome; the expected
                  // row is the thrown error's text.
                  return corvalo::prefixRelativeURL(parsed("http://h/a"), file("/a")).description();
              }),
              "URL.RelativePathError.oneOrBothURLsNotFilepathURL");
}

TEST(URLRelativePathsTest, CommonAncestorsAndDirectories) {
    // Wraps commonAncestor so that an error reads as its description in the comparisons below.
    const auto ancestor = [](const std::vector<URL>& urls) {
        return outcome([&] { return corvalo::commonAncestor(urls).absoluteString(); });
    };
    // An empty list throws rather than giving the root.
    EXPECT_EQ(ancestor({}), "URL.RelativePathError.requiresANonEmptyArray");
    EXPECT_EQ(ancestor({file("/a/b/x")}), "file:///a/b/");
    EXPECT_EQ(ancestor({file("/a/b/")}), "file:///a/b/");
    EXPECT_EQ(ancestor({file("/a/b/x"), file("/a/c/y")}), "file:///a/");
    EXPECT_EQ(ancestor({file("/a/b/x"), file("/a/b/y"), file("/a/c/z")}), "file:///a/");
    EXPECT_EQ(ancestor({file("/a/b"), file("/a/b/")}), "file:///a/b/");
    EXPECT_EQ(ancestor({file("/a/b/"), file("/a/b")}), "file:///a/b/");
    // Two equal file URLs give their parent /a/, yet one of them paired with its slashed form
    // gives /a/b/, in either order.
    EXPECT_EQ(ancestor({file("/a/b"), file("/a/b")}), "file:///a/");
    EXPECT_EQ(ancestor({file("/x"), file("/y")}), "file:///");
    EXPECT_EQ(ancestor({file("/a/x"), parsed("http://h/a/y")}),
              "URL.RelativePathError.mismatchedURLScheme");

    // commonDirectory returns an optional instead of throwing; "none" marks the empty result.
    const auto directory = [](const std::vector<URL>& urls) -> std::string {
        const auto found = corvalo::commonDirectory(urls);
        return found ? found->absoluteString() : "none";
    };
    EXPECT_EQ(directory({}), "none");
    // A single URL comes back unchanged, even a file without a trailing slash, unlike
    // commonAncestor.
    EXPECT_EQ(directory({file("/a/b/x")}), "file:///a/b/x");
    EXPECT_EQ(directory({file("/a/b/x"), file("/a/b/y")}), "file:///a/b/");
    EXPECT_EQ(directory({file("/a/b/x"), file("/a/c/"), file("/a/d/e/f")}), "file:///a/");
    // A URL of another scheme anywhere in the list gives none rather than an error.
    EXPECT_EQ(directory({file("/a/x"), parsed("http://h/a/")}), "none");
    EXPECT_EQ(directory({parsed("http://h/a/"), file("/a/x"), file("/a/y")}), "none");
}

TEST(URLRelativePathsTest, ContainmentIsLexical) {
    const URL directory = file("/a/b/");
    // Paths are compared by component, not by text: /a/bc shares the text prefix /a/b yet lies
    // outside, and the directory contains itself.
    const std::vector<std::pair<URL, bool>> cases = {
        {file("/a/b/c.txt"), true}, {directory, true},         {file("/a/bc"), false},
        {file("/a/b"), false},      {file("/a/b/c/d/"), true}, {file("/a/"), false},
    };
    for (const auto& [other, inside] : cases) {
        EXPECT_EQ(corvalo::contains(directory, other), inside) << other;
    }
    // A file stands for its own path taken as a directory.
    EXPECT_TRUE(corvalo::contains(file("/a/b"), file("/a/b/c")));
    // Unlike the directory case above, a file URL does not contain itself.
    EXPECT_FALSE(corvalo::contains(file("/a/b"), file("/a/b")));
}

TEST(URLRelativePathsTest, WindowsPathsAndReachability) {
    const auto windows = [](const std::string& path) -> std::string {
        const auto url = corvalo::fromWindowsPath(path);
        return url ? url->absoluteString() : "none";
    };
    // The drive letter becomes the first path segment without its colon, and the backslashes
    // become slashes.
    EXPECT_EQ(windows("C:\\Users\\x\\y.txt"), "file:///C/Users/x/y.txt");
    EXPECT_EQ(windows("D:\\"), "file:///D/");
    // UNC paths, relative paths and text before the drive all give none.
    EXPECT_EQ(windows("\\\\server\\share\\f"), "none");
    EXPECT_EQ(windows("relative\\path"), "none");
    EXPECT_EQ(windows("C"), "none");
    EXPECT_EQ(windows("x C:\\a"), "none");
    // The drive letter is any word character of any script.
    EXPECT_EQ(windows("\u00E9:\\a"), "file:///%C3%A9/a");
    EXPECT_EQ(windows("\u4E2D:\\x"), "file:///%E4%B8%AD/x");
    EXPECT_EQ(windows("_:\\a"), "file:///_/a");
    // A drive with nothing after the colon gives just the drive segment.
    EXPECT_EQ(windows("7:"), "file:///7");
    EXPECT_EQ(windows("\u0663:\\a"), "file:///%D9%A3/a");  // an Arabic-Indic digit
    EXPECT_EQ(windows("-:\\a"), "none");
    EXPECT_EQ(windows("\u00A0:\\a"), "none");
    EXPECT_EQ(windows("\U0001F600:\\a"), "none");         // an emoji is no word character
    EXPECT_EQ(windows("\u00E9\u00E9:\\a"), "none");       // one character only
    EXPECT_EQ(windows(std::string("\xC3:\\a")), "none");  // not UTF-8

    // The temporary directory supplies a real file for the reachable case; a missing name and a
    // web URL are unreachable.
    platform::testing::TemporaryDirectory root;
    // The temporary stream is closed at the end of the statement, so the file exists on disk
    // before the check runs.
    std::ofstream(root.path() / "here") << "x";
    EXPECT_TRUE(corvalo::isReachable(URL::fileURL(root.path() / "here")));
    EXPECT_FALSE(corvalo::isReachable(URL::fileURL(root.path() / "gone")));
    EXPECT_FALSE(corvalo::isReachable(parsed("https://example.org/")));
}

TEST(URLRelativePathsTest, ErrorTexts) {
    for (const PathCase errorCase :
         {PathCase::mismatchedURLScheme, PathCase::oneOrBothURLsNotFilepathURL,
          PathCase::requiresANonEmptyArray}) {
        // For every case, each text equals "URL.RelativePathError." followed by the case's name,
        // and no help anchor is given.
        const corvalo::RelativePathError error(errorCase);
        const std::string expected = "URL.RelativePathError." + error.name();
        EXPECT_EQ(error.debugDescription(), expected);
        EXPECT_EQ(error.errorDescription(), expected);
        EXPECT_EQ(error.failureReason(), expected);
        EXPECT_EQ(error.recoverySuggestion(), expected);
        EXPECT_EQ(error.helpAnchor(), std::nullopt);
    }
}

}  // namespace
