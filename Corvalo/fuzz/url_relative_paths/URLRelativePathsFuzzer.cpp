// Feeds two texts (split at the first newline) to URL parsing and to every relative-path
// operation, as URL texts and as file paths: each must answer or throw its own error, never
// loop, and a relative URL between two different absolute paths must lead to its target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Corvalo/URLRelativePaths.h"

using platform::URL;

namespace {

// Traps instead of returning, so the fuzzer records the input as a crash.
void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Each group of calls sits in its own try, so one refused pair still lets the later operations
// run.
void exercise(const URL& from, const URL& to) {
    try {
        (void)corvalo::relativePathComponents(from, to);
        (void)corvalo::relativePath(from, to);
        const URL relative = corvalo::relativeURL(from, to);
        const auto fromComponents = from.absoluteURL().standardized().pathComponents();
        const auto toComponents = to.absoluteURL().standardized().pathComponents();
        const auto rooted = [](const std::vector<std::string>& components) {
            return !components.empty() && components.front() == "/";
        };
        // The round trip is demanded only when both standardized paths start at "/" and differ;
        // equal paths are left unchecked.
        if (fromComponents != toComponents && rooted(fromComponents) && rooted(toComponents)) {
            check(relative.absoluteURL().standardized().pathComponents() == toComponents);
        }
    } catch (const corvalo::RelativePathError&) {
    }
    try {
        (void)corvalo::prefixRelativePath(from, to);
        (void)corvalo::prefixRelativeURL(from, to).absoluteString();
    } catch (const corvalo::RelativePathError&) {
    }
    // Passing `from` twice makes the ancestor search meet a duplicate.
    try {
        (void)corvalo::commonAncestor(std::vector<URL>{from, to, from});
    } catch (const corvalo::RelativePathError&) {
    }
    (void)corvalo::commonDirectory(std::vector<URL>{from, to});
    (void)corvalo::contains(from, to);
    (void)from.deletingLastPathComponent().appendingPathComponent(to.lastPathComponent());
    (void)from.appendingPathExtension(to.pathExtension()).description();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // With no newline, `substr(0, npos)` takes the whole input as the first text and the second is
    // empty.
    const std::size_t newline = input.find('\n');
    const std::string first = input.substr(0, newline);
    const std::string second = newline == std::string::npos ? "" : input.substr(newline + 1);

    const auto parsedFirst = URL::parse(first);
    // The second text is parsed against the first as its base, so relative texts resolve against
    // it.
    const auto parsedSecond = URL::parse(second, parsedFirst);
    if (parsedFirst && parsedSecond) {
        exercise(*parsedFirst, *parsedSecond);
    }
    // A fixed directory base makes relative path texts absolute, so the rooted check in exercise
    // can apply to them too.
    const URL base = URL::fileURL("/base/dir/", URL::DirectoryHint::isDirectory);
    exercise(URL::fileURL(first, URL::DirectoryHint::inferFromPath, base),
             URL::fileURL(second, URL::DirectoryHint::inferFromPath, base));
    (void)corvalo::fromWindowsPath(first);
    // Any result that neither traps nor crashes counts as a pass.
    return 0;
}
