#include "platform/desktop/x11/XdgUserDirectories.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/values/NSError.h"

namespace platform {

namespace {

constexpr const char* posixDomain = "NSPOSIXErrorDomain";

// Makes the directory and any missing parent with mode 0700.
void makeDirectories(const std::filesystem::path& directory) {
    std::filesystem::path partial;
    for (const auto& part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        throw NSError(posixDomain, errno);
    }
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) throw NSError(posixDomain, ENOTDIR);
}

}  // namespace

std::filesystem::path XdgUserDirectories::url(Kind kind, bool create) const {
    const std::filesystem::path& directory =
        kind == Kind::library ? environment_.configHome : environment_.dataHome;
    if (directory.empty()) throw NSError(posixDomain, ENOENT);
    if (create) makeDirectories(directory);
    return directory;
}

}  // namespace platform
