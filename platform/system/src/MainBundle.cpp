/*
 * Finds the bundle directory of the running program. /proc/self/exe gives its path; a program at
 * X/Contents/MacOS/prog maps to X, and any other program maps to its own directory.
 */
#include "platform/system/MainBundle.h"

#include <cerrno>
#include <system_error>

namespace platform {

std::filesystem::path bundleLocationOfProgram(const std::filesystem::path& program) {
    const std::filesystem::path directory = program.parent_path();
    const std::filesystem::path contents = directory.parent_path();
    if (directory.filename() == "MacOS" && contents.filename() == "Contents") {
        return contents.parent_path();
    }
    return directory;
}

std::filesystem::path mainBundleLocation() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::system_error(error, "cannot find the running program");
    }
    return bundleLocationOfProgram(program);
}

}  // namespace platform
