#pragma once

#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/values/NSError.h"
#include "platform/desktop/UserDirectories.h"

namespace platform {

// The user's directories under a root a test gives (a temporary directory): Library and
// Library/Application Support. A failure a test sets is thrown by every lookup.
class FakeUserDirectories final : public UserDirectories {
public:
    explicit FakeUserDirectories(std::filesystem::path root) : root_(std::move(root)) {}

    std::exception_ptr failure;

    std::filesystem::path url(Kind kind, bool create) const override {
        if (failure) std::rethrow_exception(failure);
        std::filesystem::path path = root_ / "Library";
        if (kind == Kind::applicationSupport) path /= "Application Support";
        std::error_code error;
        if (create && !std::filesystem::create_directories(path, error) && error) {
            throw NSError("NSPOSIXErrorDomain", error.value());
        }
        return path;
    }

private:
    std::filesystem::path root_;
};

}  // namespace platform
