#include "Corvalo/URLRelativePaths.h"

#include <algorithm>
#include <exception>

#include "platform/values/CharacterSet.h"
#include "platform/values/Utf8.h"

namespace corvalo {

namespace {

using platform::URL;
using Components = std::vector<std::string>;
using PathCase = RelativePathError::Case;

std::size_t sharedPrefixLength(const Components& a, const Components& b) {
    const auto [endA, endB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(endA - a.begin());
}

// The directory URL for "/" followed by the components after a leading "/".
URL directoryFromComponents(const Components& components, std::size_t count) {
    std::string path = "/";
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0 && components[0] == "/") {
            continue;
        }
        path += components[i] + "/";
    }
    return URL::fileURL(path, URL::DirectoryHint::isDirectory);
}

std::string joinedComponents(const Components& components) {
    std::string text;
    for (const std::string& component : components) {
        if (!text.empty()) {
            text += '/';
        }
        text += component;
    }
    return text;
}

void requireSameScheme(const URL& a, const URL& b) {
    if (a.scheme() != b.scheme()) {
        throw RelativePathError(PathCase::mismatchedURLScheme);
    }
}

URL standardizedAbsolute(const URL& url) { return url.absoluteURL().standardized(); }

URL directoryOf(const URL& url) {
    return url.hasDirectoryPath() ? url : url.deletingLastPathComponent();
}

// The ancestor-family walk, with where it starts and what it leads to.
struct Walk {
    Components components;
    URL start;
    URL target;
};

Walk ancestorWalk(const URL& fromGiven, const URL& toGiven) {
    const URL from = standardizedAbsolute(fromGiven);
    const URL to = standardizedAbsolute(toGiven);
    const URL ancestor = commonAncestor(from, to);
    const Components fromComponents = from.pathComponents();
    const Components ancestorComponents = ancestor.pathComponents();
    const bool sameComponents = fromComponents == to.pathComponents();

    const URL target = sameComponents || ancestorComponents == to.pathComponents() ? ancestor : to;
    // The walk starts from the starting directory's own components. (When both name the same
    // file, the ancestor is its directory and the walk is empty.)
    Components current;
    std::optional<URL> start;
    if (sameComponents || fromComponents == ancestorComponents) {
        start = ancestor;
        current = ancestorComponents;
    } else if (from.hasDirectoryPath()) {
        start = from;
        current = fromComponents;
    } else {
        start = from.deletingLastPathComponent();
        current = fromComponents;
        // A file URL without a path ("file:") has no component to drop.
        if (!current.empty()) {
            current.pop_back();
        }
    }

    const Components targetComponents = target.pathComponents();
    Components walk;
    // Both URLs are standardised, so the ancestor's components lead the current ones and the
    // walk up is a count; the second loop and the emptiness test only guard its end. (Lists
    // of different lengths always differ, so the lengths alone steer both walks.)
    while (current.size() > ancestorComponents.size() ||
           (current != ancestorComponents && !current.empty())) {
        walk.emplace_back("..");
        current.pop_back();
    }
    while (current.size() < targetComponents.size()) {
        current.push_back(targetComponents[current.size()]);
        walk.push_back(current.back());
    }
    return {std::move(walk), *std::move(start), target};
}

}  // namespace

bool isReachable(const URL& url) {
    try {
        return url.checkResourceIsReachable();
    } catch (...) {
        return false;
    }
}

bool contains(const URL& directory, const URL& other) {
    const std::string directoryPath =
        directory.hasDirectoryPath()
            ? directory.path()
            : URL::fileURL(directory.path(), URL::DirectoryHint::isDirectory).path();
    return other.path().starts_with(directoryPath);
}

URL commonAncestor(const URL& a, const URL& b) {
    requireSameScheme(a, b);
    if (!a.isFileURL()) {
        throw RelativePathError(PathCase::oneOrBothURLsNotFilepathURL);
    }
    const Components componentsA = a.pathComponents();
    const Components componentsB = b.pathComponents();
    if (componentsA != componentsB) {
        return directoryFromComponents(componentsA, sharedPrefixLength(componentsA, componentsB));
    }
    if (a.hasDirectoryPath()) {
        return a;
    }
    if (b.hasDirectoryPath()) {
        return b;
    }
    return a.deletingLastPathComponent();
}

URL commonAncestor(const std::vector<URL>& urls) {
    if (urls.empty()) {
        throw RelativePathError(PathCase::requiresANonEmptyArray);
    }
    URL ancestor = urls.size() == 1 ? directoryOf(urls.back()) : urls.back();
    for (std::size_t i = 0; i + 1 < urls.size(); ++i) {
        ancestor = commonAncestor(ancestor, urls[i]);
    }
    return ancestor;
}

std::vector<std::string> relativePathComponents(const URL& from, const URL& to) {
    return ancestorWalk(from, to).components;
}

std::string relativePath(const URL& from, const URL& to) {
    const Walk walk = ancestorWalk(from, to);
    std::string text = joinedComponents(walk.components);
    if (!text.empty() && walk.target.hasDirectoryPath()) {
        text += '/';
    }
    return text;
}

URL relativeURL(const URL& from, const URL& to) {
    const Walk walk = ancestorWalk(from, to);
    std::string text = joinedComponents(walk.components);
    const bool directory = walk.target.hasDirectoryPath();
    return URL::fileURL(
        text, directory ? URL::DirectoryHint::isDirectory : URL::DirectoryHint::inferFromPath,
        walk.start);
}

std::vector<std::string> prefixRelativePathComponents(const URL& fromGiven, const URL& toGiven) {
    requireSameScheme(fromGiven, toGiven);
    const URL from = standardizedAbsolute(fromGiven);
    const Components start = directoryOf(from).pathComponents();
    const Components target = standardizedAbsolute(toGiven).pathComponents();
    const std::size_t shared = sharedPrefixLength(start, target);
    Components result(start.size() - shared, "..");
    result.insert(result.end(), target.begin() + static_cast<std::ptrdiff_t>(shared), target.end());
    return result;
}

std::string prefixRelativePath(const URL& from, const URL& to) {
    return joinedComponents(prefixRelativePathComponents(from, to));
}

URL prefixRelativeURL(const URL& from, const URL& to) {
    if (!from.isFileURL() || !to.isFileURL()) {
        throw RelativePathError(PathCase::oneOrBothURLsNotFilepathURL);
    }
    return URL::fileURL(prefixRelativePath(from, to), URL::DirectoryHint::inferFromPath, from);
}

std::optional<URL> commonDirectory(const URL& aGiven, const URL& bGiven) {
    const URL a = directoryOf(aGiven);
    const URL b = directoryOf(bGiven);
    if (!a.isFileURL() || !b.isFileURL()) {
        return std::nullopt;
    }
    if (a == b) {
        return a;
    }
    const Components componentsA = a.absoluteURL().pathComponents();
    const Components componentsB = b.absoluteURL().pathComponents();
    return directoryFromComponents(componentsA, sharedPrefixLength(componentsA, componentsB));
}

std::optional<URL> commonDirectory(const std::vector<URL>& urls) {
    if (urls.empty()) {
        return std::nullopt;
    }
    std::optional<URL> directory = urls.back();
    for (std::size_t i = 0; i + 1 < urls.size() && directory; ++i) {
        directory = commonDirectory(*directory, urls[i]);
    }
    return directory;
}

std::optional<URL> fromWindowsPath(std::string_view text) {
    // The drive letter is one word character of any script, as a regular expression's \w.
    static const platform::CharacterSet wordCharacters = platform::CharacterSet::wordCharacters();
    const std::optional<platform::LeadingCodePoint> drive = platform::leadingCodePoint(text);
    if (!drive || !wordCharacters.contains(drive->codePoint) || text.size() <= drive->length ||
        text[drive->length] != ':') {
        return std::nullopt;
    }
    std::string path = "/";
    path += text.substr(0, drive->length);
    path += text.substr(drive->length + 1);
    std::replace(path.begin(), path.end(), '\\', '/');
    return URL::fileURL(path, URL::DirectoryHint::inferFromPath);
}

}  // namespace corvalo
