#pragma once

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A URL reference (RFC 3986), absolute or relative to a base URL, kept as its text. Paths are
// handled lexically: nothing but checkResourceIsReachable looks at the file system.
//
//   auto store = URL::fileURL("/var/lib/app/", URL::DirectoryHint::isDirectory)
//                    .appendingPathComponent("Model.sqlite");
//   store.path();              // "/var/lib/app/Model.sqlite"
//   store.deletingLastPathComponent().absoluteString();   // "file:///var/lib/app/"
//   URL::parse("myapp://done?code=1")->scheme();           // "myapp"
class URL {
public:
    // How a file URL made from a path text knows whether it names a directory.
    enum class DirectoryHint {
        isDirectory,    // always: a trailing "/" is added when missing
        notDirectory,   // never: a trailing "/" is kept as written
        inferFromPath,  // a trailing "/" decides
    };

    // A URL from its text, relative to base when the text is a relative reference and a base is
    // given. No value for text that is not a URL reference (spaces, a NUL byte, "%" without two
    // hex digits, ...).
    static std::optional<URL> parse(std::string_view text, const std::optional<URL>& base = {});

    // A file URL for a path text (not percent-encoded; it is encoded here). A relative path is
    // relative to base, or to the current directory when no base is given; the empty path
    // names that directory itself.
    static URL fileURL(std::string_view path, DirectoryHint hint = DirectoryHint::inferFromPath,
                       const std::optional<URL>& base = {});
    // The same for a file-system path, which must then be given as one.
    template <std::same_as<std::filesystem::path> Path>
    static URL fileURL(const Path& path, DirectoryHint hint = DirectoryHint::inferFromPath) {
        return fileURL(std::string_view(path.native()), hint);
    }

    // The text as given (percent escapes kept), and the base it is relative to.
    const std::string& relativeString() const { return text_; }
    const URL* baseURL() const { return base_.get(); }

    // The text resolved against the base.
    std::string absoluteString() const;
    // The same place with no base.
    URL absoluteURL() const;

    // The scheme as written, or none for a reference that has none and no base with one.
    std::optional<std::string> scheme() const;
    // The scheme is "file" (in any case).
    bool isFileURL() const;
    // The host of the resolved URL as written (percent escapes kept), without user
    // information or port, an IP literal without its brackets; none without an authority.
    std::optional<std::string> host() const;

    // The resolved path with percent escapes decoded; a directory's path keeps its trailing "/".
    std::string path() const;
    // The path for the file system calls. Refuses (std::invalid_argument) a URL that is not a
    // file URL or whose decoded path holds a NUL byte, which a system call would cut short.
    std::filesystem::path fileSystemPath() const;
    // The resolved, decoded path in components: an absolute path starts with "/"; empty
    // segments (a trailing "/", "//") add nothing. "/a/b/" and "/a/b" both give "/", "a", "b".
    std::vector<std::string> pathComponents() const;
    // The last component, or the empty text when there is none.
    std::string lastPathComponent() const;
    // What follows the last "." of the last component ("" for none, for ".hidden" and "a.").
    std::string pathExtension() const;
    // The path ends with "/".
    bool hasDirectoryPath() const;

    // The URL with "." segments removed and each ".." removed with the segment before it,
    // lexically; empty segments ("a//b") are dropped too. ".." above the root of an absolute
    // path is dropped; a relative path keeps its leading "..".
    URL standardized() const;
    // The containing directory: the last segment removed, the path ending with "/". The root
    // stays the root.
    URL deletingLastPathComponent() const;
    // The component (not percent-encoded; "/" in it separates further components) added
    // below this URL's path.
    URL appendingPathComponent(std::string_view component,
                               DirectoryHint hint = DirectoryHint::inferFromPath) const;
    // "." and the extension added to the last component.
    URL appendingPathExtension(std::string_view extension) const;

    // Whether the file system object that this file URL names exists and can be reached.
    // Throws an NSError for a URL that is not a file URL and for an object that cannot be
    // reached, naming the cause, never the path.
    bool checkResourceIsReachable() const;

    // The absolute text, or for a URL with a base "<text> -- <base's description>".
    std::string description() const;

    // Equal when their texts and their bases are equal: the same place written two ways is
    // two URLs.
    friend bool operator==(const URL& a, const URL& b);

private:
    URL(std::string text, std::shared_ptr<const URL> base)
        : text_(std::move(text)), base_(std::move(base)) {}

    URL withPath(std::string_view encodedPath) const;

    std::string text_;
    std::shared_ptr<const URL> base_;
};

// The description, for test output and messages.
std::ostream& operator<<(std::ostream& stream, const URL& url);

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view text);

}  // namespace platform

template <>
struct std::hash<platform::URL> {
    std::size_t operator()(const platform::URL& url) const noexcept;
};
