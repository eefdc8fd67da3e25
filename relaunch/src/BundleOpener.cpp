#include "Lazarel/BundleOpener.h"

#include <system_error>

#include "platform/base/Data.h"
#include "platform/base/Process.h"
#include "platform/base/PropertyListSerialization.h"
#include "platform/base/RegularFile.h"

namespace lazarel {

std::string BundleError::description() const {
    return bundle_.string() + " is not an application bundle: " + reason_;
}

namespace {

platform::Data readInfoFile(const std::filesystem::path& bundle,
                            const std::filesystem::path& file) {
    platform::RegularFileContents contents =
        platform::readRegularFile(file, platform::maximumPropertyListSize);
    if (contents.state == platform::RegularFileContents::State::missing ||
        contents.state == platform::RegularFileContents::State::notRegular) {
        throw BundleError(bundle, "it has no Contents/Info.plist");
    }
    if (contents.state != platform::RegularFileContents::State::read) {
        throw BundleError(bundle, "its Contents/Info.plist cannot be read (" + contents.problem + ")");
    }
    return std::move(contents.bytes);
}

}  // namespace

std::filesystem::path bundleExecutable(const std::filesystem::path& bundle) {
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) {
        throw BundleError(bundle, "it is not a directory");
    }
    const auto contents = bundle / "Contents";
    const platform::Data bytes = readInfoFile(bundle, contents / "Info.plist");

    platform::PropertyListValue info;
    try {
        info = platform::parsePropertyList(bytes);
    } catch (const platform::Error&) {
        throw BundleError(bundle, "its Contents/Info.plist is not a property list");
    }
    const platform::PropertyListDictionary* dictionary = info.dictionary();
    const platform::PropertyListValue* entry =
        dictionary ? dictionary->find("CFBundleExecutable") : nullptr;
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
    return executable;
}

pid_t openApplicationBundle(const std::filesystem::path& bundle) {
    return platform::launchProcess(
        platform::ProcessLaunch{.executable = bundleExecutable(bundle), .newSession = true});
}

}  // namespace lazarel
