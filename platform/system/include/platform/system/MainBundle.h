#pragma once

#include <filesystem>

namespace platform {

// The bundle directory that holds a program: for a program at <bundle>/Contents/MacOS/<name>,
// <bundle>; for a program outside a bundle, the directory it lies in.
std::filesystem::path bundleLocationOfProgram(const std::filesystem::path& program);

// The bundle directory of the running program, from the program file the kernel started
// (/proc/self/exe), never from the PATH or the program's own argv[0]. Throws std::system_error
// when the program file cannot be read.
std::filesystem::path mainBundleLocation();

}  // namespace platform
