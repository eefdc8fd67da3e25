#pragma once

#include <filesystem>
#include <string>

#include "platform/values/Error.h"

namespace platform {

// A location that is not an application bundle: a directory whose Contents/Info.plist names,
// under "CFBundleExecutable", an executable file in Contents/MacOS.
class BundleError : public Error {
public:
    BundleError(std::filesystem::path bundle, std::string reason)
        : bundle_(std::move(bundle)), reason_(std::move(reason)) {}

    const std::filesystem::path& bundle() const { return bundle_; }
    const std::string& reason() const { return reason_; }

    // "<bundle> is not an application bundle: <reason>". It names no value read from the
    // bundle's files.
    std::string description() const override;

private:
    std::filesystem::path bundle_;
    std::string reason_;
};

// The program the application bundle at `bundle` starts: a file this process may execute.
// Throws BundleError when `bundle` is not an application bundle.
std::filesystem::path bundleExecutable(const std::filesystem::path& bundle);

}  // namespace platform
