#include "Lazarel/BundleOpener.h"

#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/Process.h"
#include "platform/base/PropertyListSerialization.h"

namespace lazarel {

std::string BundleError::description() const {
    return bundle_.string() + " is not an application bundle: " + reason_;
}

namespace {

platform::Data readInfoFile(const std::filesystem::path& bundle,
                            const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        throw BundleError(bundle, "it has no Contents/Info.plist");
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > platform::maximumPropertyListSize) {
        throw BundleError(bundle, "its Contents/Info.plist cannot be read");
    }
    std::vector<std::uint8_t> bytes(size);
    std::ifstream stream(file, std::ios::binary);
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw BundleError(bundle, "its Contents/Info.plist cannot be read");
    }
    return platform::Data(std::move(bytes));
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
