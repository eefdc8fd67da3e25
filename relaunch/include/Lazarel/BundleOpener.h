#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/base/Error.h"

namespace lazarel {

// A location that is not an application bundle: a directory whose Contents/Info.plist names,
// under "CFBundleExecutable", an executable file in Contents/MacOS.
class BundleError : public platform::Error {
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

// The program the application bundle at `bundle` starts. Throws BundleError when `bundle` is
// not an application bundle.
std::filesystem::path bundleExecutable(const std::filesystem::path& bundle);

// Starts the application bundle's program in a session of its own, with no arguments but its
// name, and returns its process id without waiting for it. Throws BundleError when `bundle` is
// not an application bundle and platform::ProcessLaunchError when its program cannot start.
pid_t openApplicationBundle(const std::filesystem::path& bundle);

}  // namespace lazarel
