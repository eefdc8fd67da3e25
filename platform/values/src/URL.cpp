/*
 * Implements a URL value kept as its original text plus an optional base URL, with resolution,
 * path edits and file checks done on demand. Parts splits any text into scheme, authority, path,
 * query and fragment, and join puts them back. Accessors split absoluteString, which resolves the
 * text against the base chain on each call, while editing methods split only the relative text,
 * replace its path through setPath and keep the same base. parse checks the text with uriparser;
 * fileURL encodes a file system path. File check failures are thrown as NSError in the Cocoa
 * domain.
 */
#include "platform/values/URL.h"

#include <sys/stat.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <stdexcept>

#include "platform/values/NSError.h"

namespace platform {

namespace {

// The five parts of a reference, split as RFC 3986 Appendix B does; any text splits.
struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static Parts split(std::string_view text) {
        Parts parts;
        std::size_t at = 0;
        const std::size_t colon = text.find_first_of(":/?#");
        if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
            parts.scheme = std::string(text.substr(0, colon));
            at = colon + 1;
        }
        if (text.substr(at, 2) == "//") {
            // The authority runs to the next '/', '?' or '#'; std::min turns npos into the text's
            // end.
            const std::size_t end = std::min(text.find_first_of("/?#", at + 2), text.size());
            parts.authority = std::string(text.substr(at + 2, end - at - 2));
            at = end;
        }
        const std::size_t pathEnd = std::min(text.find_first_of("?#", at), text.size());
        parts.path = std::string(text.substr(at, pathEnd - at));
        at = pathEnd;
        // The optional tells an empty query from none: "x?" keeps query "", so join writes the "?"
        // back.
        if (at < text.size() && text[at] == '?') {
            const std::size_t end = std::min(text.find('#', at), text.size());
            parts.query = std::string(text.substr(at + 1, end - at - 1));
            at = end;
        }
        // Here at is either the end or a '#'.
        if (at < text.size()) {
            parts.fragment = std::string(text.substr(at + 1));
        }
        return parts;
    }

    std::string join() const {
        std::string text;
        if (scheme) {
            text += *scheme + ":";
        }
        if (authority) {
            text += "//" + *authority;
        }
        text += path;
        if (query) {
            text += "?" + *query;
        }
        if (fragment) {
            text += "#" + *fragment;
        }
        return text;
    }

    // Sets a path, written so that it cannot be read back as another part: a path that would
    // start like an authority or (relative, without a scheme) like a scheme gets a harmless
    // "/." or "./" in front.
    void setPath(std::string newPath) {
        if (!authority && newPath.starts_with("//")) {
            // Example: "//x" with no authority becomes "/.//x".
            newPath.insert(0, "/.");
        }
        if (!scheme && !authority && !newPath.starts_with("/")) {
            const std::size_t firstEnd = newPath.find('/');
            if (newPath.substr(0, firstEnd).find(':') != std::string::npos) {
                // Example: "a:b/c" with no scheme or authority becomes "./a:b/c".
                newPath.insert(0, "./");
            }
        }
        path = std::move(newPath);
    }
};

std::vector<std::string> splitSegments(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        // Empty segments are kept: "a//b/" gives "a", "", "b", "". With npos, substr takes the
        // rest of the text.
        segments.emplace_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            return segments;
        }
        start = slash + 1;
    }
}

// Removes "." and "..": an absolute path drops ".." above its root, a relative one keeps its
// leading "..". Resolution keeps empty segments, as the standard says; standardising drops
// them too, as a file system reads "a//b" as "a/b", so that the components that
// pathComponents lists are the segments that resolution walks. The empty path stays empty.
// "." and ".." also when their dots are percent-encoded ("%2e", ".%2E"): they decode to dot
// segments, so a path must lose them like the plain ones (RFC 3986 section 6.2.2.2).
std::string dotSegmentOf(std::string_view segment) {
    std::string decoded;
    // Only all-dot text decodes: "%2e." gives "..", while any other character returns the segment
    // as it is.
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '.') {
            decoded += '.';
        } else if (segment.substr(i, 3) == "%2e" || segment.substr(i, 3) == "%2E") {
            decoded += '.';
            i += 2;
        } else {
            return std::string(segment);
        }
    }
    return decoded;
}

std::string standardizePath(std::string_view path, bool dropEmptySegments) {
    if (path.empty()) {
        return {};
    }
    const bool absolute = path.starts_with('/');
    std::vector<std::string> segments = splitSegments(absolute ? path.substr(1) : path);
    std::vector<std::string> kept;
    bool trailingSlash = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string& segment = segments[i];
        const std::string dots = dotSegmentOf(segment);
        const bool last = i + 1 == segments.size();
        if (dots == ".") {
            // trailingSlash tracks whether the output ends in '/', so a path ending in ".", ".."
            // or an empty segment keeps its directory form.
            trailingSlash = last;
        } else if (dots == "..") {
            // Example: relative "a/../../b": "a" is kept, the first ".." pops it, the second is
            // kept as "..", giving "../b". An absolute path drops ".." at its root instead.
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back("..");
            }
            trailingSlash = last;
        } else if (segment.empty() && (last || dropEmptySegments)) {
            trailingSlash = last;
        } else {
            kept.push_back(segment);
            trailingSlash = false;
        }
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        result += kept[i];
        if (i + 1 < kept.size() || trailingSlash) {
            result += "/";
        }
    }
    if (result.empty()) {
        // Everything cancelled in a relative path, as in "a/..", gives "./"; an absolute one
        // yields at least "/".
        return "./";
    }
    return result;
}

// RFC 3986 section 5.2.2, with dot segments removed as standardizePath does.
std::string resolve(std::string_view reference, std::string_view base) {
    const Parts r = Parts::split(reference);
    const Parts b = Parts::split(base);
    Parts t;
    if (r.scheme) {
        t = r;
        t.path = standardizePath(r.path, false);
    } else {
        t.scheme = b.scheme;
        if (r.authority) {
            t.authority = r.authority;
            t.path = standardizePath(r.path, false);
            t.query = r.query;
        } else {
            t.authority = b.authority;
            // An empty reference path keeps the base path, and the base query unless the reference
            // has its own.
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path.starts_with('/')) {
                    t.path = standardizePath(r.path, false);
                } else if (b.authority && b.path.empty()) {
                    // A base with an authority but no path merges as if its path were "/".
                    t.path = standardizePath("/" + r.path, false);
                } else {
                    const std::size_t slash = b.path.rfind('/');
                    const std::string directory =
                        slash == std::string::npos ? "" : b.path.substr(0, slash + 1);
                    t.path = standardizePath(directory + r.path, false);
                }
                t.query = r.query;
            }
        }
        t.fragment = r.fragment;
    }
    // setPath runs again so the joined result cannot read back with its path taken for another
    // part.
    t.setPath(t.path);
    return t.join();
}

bool isValidReference(std::string_view text) {
    // Empty text and embedded NUL bytes are refused before uriparser, which takes a begin and end
    // pointer.
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        return false;
    }
    UriUriA uri;
    const char* errorPosition = nullptr;
    const int result =
        uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition);
    if (result == URI_SUCCESS) {
        uriFreeUriMembersA(&uri);
    }
    return result == URI_SUCCESS;
}

// Percent-encodes a path text byte by byte, keeping what a path may hold as it is. A relative
// path also encodes ":", which in its first segment would read as a scheme.
std::string encodePath(std::string_view path, bool relative) {
    // Letters, digits, these marks, '@' and '/' stay; ':' stays only in a non-relative path.
    // Example: "a b" becomes "a%20b".
    static constexpr std::string_view kept = "-._~!$&'()*+,;=@/";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || kept.find(c) != std::string_view::npos ||
            (c == ':' && !relative)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string cocoaMessage(std::int64_t code) {
    // Code 262 picks the unsupported-type text; every other code gets the "doesn’t exist" text.
    return code == 262 ? "The file couldn’t be opened because the specified URL type isn’t "
                         "supported."
                       : "The file couldn’t be opened because it doesn’t exist.";
}

[[noreturn]] void throwCocoa(std::int64_t code) {
    throw NSError("NSCocoaErrorDomain", code,
                  {{NSError::localizedDescriptionKey, cocoaMessage(code)}});
}

}  // namespace

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it stays literal, as in "%4" or "%zz"; "%41" decodes
        // to "A", and decoded bytes may be any value, NUL included.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::optional<URL> URL::parse(std::string_view text, const std::optional<URL>& base) {
    if (!isValidReference(text)) {
        return std::nullopt;
    }
    const bool relative = !Parts::split(text).scheme;
    // The base is kept only for relative text, so an absolute text drops it.
    return URL(std::string(text), relative && base ? std::make_shared<const URL>(*base) : nullptr);
}

URL URL::fileURL(std::string_view path, DirectoryHint hint, const std::optional<URL>& base) {
    // An empty path means the current directory.
    std::string text = path.empty() ? "./" : std::string(path);
    if (hint == DirectoryHint::isDirectory && !text.ends_with('/')) {
        text += '/';
    }
    if (text.starts_with('/')) {
        return URL("file://" + encodePath(text, false), nullptr);
    }
    std::shared_ptr<const URL> directory =
        base ? std::make_shared<const URL>(*base)
             : std::make_shared<const URL>(
                   fileURL(std::filesystem::current_path().native(), DirectoryHint::isDirectory));
    return URL(encodePath(text, true), std::move(directory));
}

std::string URL::absoluteString() const {
    if (!base_) {
        return text_;
    }
    // The base's own chain is resolved first, and the work is redone on each call.
    return resolve(text_, base_->absoluteString());
}

URL URL::absoluteURL() const { return base_ ? URL(absoluteString(), nullptr) : *this; }

std::optional<std::string> URL::scheme() const { return Parts::split(absoluteString()).scheme; }

std::optional<std::string> URL::host() const {
    const std::optional<std::string> authority = Parts::split(absoluteString()).authority;
    if (!authority) return std::nullopt;
    std::string_view rest = *authority;
    // User info up to the last '@' is dropped, then brackets or a port are cut: "u@[::1]:80" gives
    // "::1", "h:8080" gives "h".
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        rest.remove_prefix(at + 1);
    }
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        return std::string(rest.substr(1, close == std::string_view::npos ? rest.npos : close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

bool URL::isFileURL() const {
    const auto name = scheme();
    return name && lowercased(*name) == "file";
}

std::string URL::path() const { return percentDecoded(Parts::split(absoluteString()).path); }

std::filesystem::path URL::fileSystemPath() const {
    if (!isFileURL()) {
        throw std::invalid_argument("not a file URL");
    }
    std::string decoded = path();
    if (decoded.find('\0') != std::string::npos) {
        throw std::invalid_argument("a file URL whose path holds a NUL byte");
    }
    return decoded;
}

std::vector<std::string> URL::pathComponents() const {
    const std::string encoded = Parts::split(absoluteString()).path;
    std::vector<std::string> components;
    // Segments are decoded after splitting, so "%2F" stays inside one component; "/a//b/" gives
    // "/", "a", "b".
    if (encoded.starts_with('/')) {
        components.emplace_back("/");
    }
    for (const std::string& segment : splitSegments(encoded)) {
        if (!segment.empty()) {
            components.push_back(percentDecoded(segment));
        }
    }
    return components;
}

std::string URL::lastPathComponent() const {
    const auto components = pathComponents();
    return components.empty() ? std::string() : components.back();
}

std::string URL::pathExtension() const {
    const std::string last = lastPathComponent();
    const std::size_t dot = last.rfind('.');
    // No extension without a dot, with only a leading dot as in ".profile", or with a trailing
    // dot; "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) {
        return {};
    }
    return last.substr(dot + 1);
}

bool URL::hasDirectoryPath() const { return Parts::split(absoluteString()).path.ends_with('/'); }

URL URL::withPath(std::string_view encodedPath) const {
    // Edits work on the unresolved text and carry the same base.
    Parts parts = Parts::split(text_);
    parts.setPath(std::string(encodedPath));
    return URL(parts.join(), base_);
}

URL URL::standardized() const { return withPath(standardizePath(Parts::split(text_).path, true)); }

URL URL::deletingLastPathComponent() const {
    const Parts parts = Parts::split(text_);
    std::string path = parts.path;
    if (path.empty()) {
        // An empty path with an authority becomes "/", otherwise "../".
        return withPath(parts.authority ? "/" : "../");
    }
    if (path == "/") {
        // The root stays as it is.
        return *this;
    }
    if (path.ends_with('/')) {
        path.pop_back();
    }
    const std::size_t slash = path.rfind('/');
    const std::string last =
        dotSegmentOf(slash == std::string::npos ? path : path.substr(slash + 1));
    if (last == "." || last == "..") {
        // A trailing dot segment cannot be cut by text, so "../" is added: "a/.." becomes
        // "a/../../".
        return withPath(path + "/../");
    }
    if (slash == std::string::npos) {
        return withPath("./");
    }
    // The kept part ends in '/': "/a/b/" gives "/a/".
    return withPath(path.substr(0, slash + 1));
}

URL URL::appendingPathComponent(std::string_view component, DirectoryHint hint) const {
    // Leading slashes are stripped so the component cannot replace the path or start an authority.
    while (component.starts_with('/')) {
        component.remove_prefix(1);
    }
    const Parts parts = Parts::split(text_);
    std::string path = parts.path;
    if (!path.empty() && !path.ends_with('/')) {
        path += '/';
    } else if (path.empty() && parts.authority) {
        path = "/";
    }
    // ':' is encoded only when the component becomes the first segment of a reference without
    // scheme or authority.
    path += encodePath(component, !parts.scheme && !parts.authority && path.empty());
    if (hint == DirectoryHint::isDirectory && !path.ends_with('/')) {
        path += '/';
    }
    return withPath(path);
}

URL URL::appendingPathExtension(std::string_view extension) const {
    const Parts parts = Parts::split(text_);
    std::string path = parts.path;
    const bool directory = path.ends_with('/');
    if (directory) {
        path.pop_back();
    }
    // Example: "/a/b/" with "txt" gives "/a/b.txt/"; an empty or root-like path or an empty
    // extension returns the URL unchanged.
    if (path.empty() || path.ends_with('/') || extension.empty()) {
        return *this;
    }
    path += "." + encodePath(extension, true);
    if (directory) {
        path += '/';
    }
    return withPath(path);
}

bool URL::checkResourceIsReachable() const {
    if (!isFileURL()) {
        // A non-file URL throws code 262, a missing file or a NUL byte throws 260; success always
        // returns true.
        throwCocoa(262);
    }
    const std::string decoded = path();
    struct stat status {};
    if (decoded.find('\0') != std::string::npos || ::stat(decoded.c_str(), &status) != 0) {
        throwCocoa(260);
    }
    return true;
}

std::string URL::description() const {
    return base_ ? text_ + " -- " + base_->description() : text_;
}

std::ostream& operator<<(std::ostream& stream, const URL& url) {
    return stream << url.description();
}

bool operator==(const URL& a, const URL& b) {
    // URLs compare by text and base chain, not by resolved form, so two URLs with the same
    // absoluteString can differ.
    if (a.text_ != b.text_ || (a.base_ == nullptr) != (b.base_ == nullptr)) {
        return false;
    }
    return !a.base_ || *a.base_ == *b.base_;
}

}  // namespace platform

std::size_t std::hash<platform::URL>::operator()(const platform::URL& url) const noexcept {
    std::size_t hash = std::hash<std::string>{}(url.relativeString());
    if (const platform::URL* base = url.baseURL()) {
        // Each base level is mixed in by multiplying the hash so far by 31.
        hash = hash * 31 + (*this)(*base);
    }
    return hash;
}
