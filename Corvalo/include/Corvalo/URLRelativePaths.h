#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Corvalo/CaseNameError.h"
#include "platform/values/URL.h"

// Where file URLs lie as seen from one another: common ancestors and directories, relative
// paths, containment and reachability. Pure functions of their arguments; only isReachable
// touches the file system.
//
// Two families of relative paths: the ancestor family (relativePathComponents, relativePath,
// relativeURL) walks from the starting directory up to the common ancestor and down to the
// target; the prefix family (prefixRelativePathComponents, ...) compares the two component
// lists directly. Both standardise their URLs first, so "." and ".." segments never make a
// walk run past the root.
namespace corvalo {

namespace detail {
struct RelativePathErrorCases {
    enum class Case { mismatchedURLScheme, oneOrBothURLsNotFilepathURL, requiresANonEmptyArray };
    static constexpr std::string_view typeName = "URL.RelativePathError";
    static constexpr std::string_view names[] = {
        "mismatchedURLScheme", "oneOrBothURLsNotFilepathURL", "requiresANonEmptyArray"};
};
}  // namespace detail

// Every localized text is the description ("URL.RelativePathError.mismatchedURLScheme").
class RelativePathError : public CaseNameError<detail::RelativePathErrorCases> {
public:
    using CaseNameError::CaseNameError;
    std::optional<std::string> errorDescription() const override { return description(); }
    std::optional<std::string> failureReason() const override { return description(); }
    std::optional<std::string> recoverySuggestion() const override { return description(); }
};

// Whether the object the file URL names can be reached; any failure counts as false.
bool isReachable(const platform::URL& url);

// Whether other lies at or below directory (this URL if it has a directory path, else the
// directory of its path): a lexical comparison of decoded paths. It is no sandbox check:
// "/a/b/../../etc" lies below "/a/b/" here, and links are not followed.
bool contains(const platform::URL& directory, const platform::URL& other);

// The directory both lie in. Throws mismatchedURLScheme when one has a scheme and the other
// none or another, oneOrBothURLsNotFilepathURL when they are not file URLs. Equal components
// give a (if it is a directory), else b (if it is one), else a's containing directory.
platform::URL commonAncestor(const platform::URL& a, const platform::URL& b);
// Of all: requiresANonEmptyArray for none; one gives itself as a directory; more are folded
// from the last with each other in order.
platform::URL commonAncestor(const std::vector<platform::URL>& urls);

// The ancestor family: the components ("..", then names) that lead from the starting
// directory (from itself when it is a directory, else its directory) to to. Empty when to is
// the starting directory.
std::vector<std::string> relativePathComponents(const platform::URL& from, const platform::URL& to);
// The components joined with "/", with "/" after them when the target is a directory.
std::string relativePath(const platform::URL& from, const platform::URL& to);
// That path as a file URL relative to the starting directory.
platform::URL relativeURL(const platform::URL& from, const platform::URL& to);

// The prefix family: ".." for every component of from's directory past the shared leading
// components, then the rest of to's. Only the scheme test; any scheme is accepted.
std::vector<std::string> prefixRelativePathComponents(const platform::URL& from,
                                                      const platform::URL& to);
// Joined with "/"; no trailing "/".
std::string prefixRelativePath(const platform::URL& from, const platform::URL& to);
// That path as a file URL relative to from; oneOrBothURLsNotFilepathURL for other URLs.
platform::URL prefixRelativeURL(const platform::URL& from, const platform::URL& to);

// The directory both lie in (each file replaced by its directory first), or none when one is
// not a file URL.
std::optional<platform::URL> commonDirectory(const platform::URL& a, const platform::URL& b);
// Of all: none for no URLs, the URL itself for one, else folded from the last.
std::optional<platform::URL> commonDirectory(const std::vector<platform::URL>& urls);

// "C:\Users\x\y.txt" as the file URL for "/C/Users/x/y.txt"; none without a leading drive
// letter (one word character of any script: a letter, mark, digit or "_", then ":").
std::optional<platform::URL> fromWindowsPath(std::string_view text);

}  // namespace corvalo
