/*
 * Finds the program a bundle directory launches. bundleExecutable checks the directory, reads
 * Contents/Info.plist through readInfoFile, parses it, takes the CFBundleExecutable string and
 * checks that it names an executable regular file in Contents/MacOS. Each failure on the way
 * becomes a BundleError, whose description() puts the reason after the bundle path.
 */
#include "platform/system/ApplicationBundle.h"

#include <system_error>

#include "platform/values/Data.h"
#include "platform/system/Process.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/system/RegularFile.h"

namespace platform {

std::string BundleError::description() const {
    return bundle_.string() + " is not an application bundle: " + reason_;
}

namespace {

// Maps readRegularFile's states to reasons. A missing path and a non-regular entry, such as a
// directory of that name, both count as having no Info.plist; any other unread state, including a
// file over maximumPropertyListSize, carries the reader's problem text.
Data readInfoFile(const std::filesystem::path& bundle, const std::filesystem::path& file) {
    RegularFileContents contents = readRegularFile(file, maximumPropertyListSize);
    if (contents.state == RegularFileContents::State::missing ||
        contents.state == RegularFileContents::State::notRegular) {
        throw BundleError(bundle, "it has no Contents/Info.plist");
    }
    if (contents.state != RegularFileContents::State::read) {
        throw BundleError(bundle,
                          "its Contents/Info.plist cannot be read (" + contents.problem + ")");
    }
    return std::move(contents.bytes);
}

}  // namespace

std::filesystem::path bundleExecutable(const std::filesystem::path& bundle) {
    std::error_code error;
    // The error_code overload keeps a failed lookup from throwing; an unreachable path reads as
    // not a directory.
    if (!std::filesystem::is_directory(bundle, error)) {
        throw BundleError(bundle, "it is not a directory");
    }
    const auto contents = bundle / "Contents";
    const Data bytes = readInfoFile(bundle, contents / "Info.plist");

    PropertyListValue info;
    try {
        info = parsePropertyList(bytes);
    } catch (const Error&) {
        throw BundleError(bundle, "its Contents/Info.plist is not a property list");
    }
    const PropertyListDictionary* dictionary = info.dictionary();
    // A root that is not a dictionary, a missing key and a non-string value all leave name null
    // and end in the same error.
    const PropertyListValue* entry = dictionary ? dictionary->find("CFBundleExecutable") : nullptr;
    const std::string* name = entry ? entry->string() : nullptr;
    if (name == nullptr || name->empty()) {
        throw BundleError(bundle, "its Contents/Info.plist names no CFBundleExecutable");
    }
    // The name comes from a file: it may only name a file directly inside Contents/MacOS.
    if (name->find('/') != std::string::npos || *name == "." || *name == "..") {
        throw BundleError(bundle, "its CFBundleExecutable is not a file name");
    }
    auto executable = contents / "MacOS" / *name;
    if (!std::filesystem::is_regular_file(executable, error)) {
        throw BundleError(bundle, "its CFBundleExecutable is not a file in Contents/MacOS");
    }
    try {
        requireExecutableFile(executable);
    } catch (const ProcessLaunchError&) {
        throw BundleError(bundle, "its CFBundleExecutable is not executable");
    }
    return executable;
}

}  // namespace platform
