#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/values/Data.h"

namespace platform {

// What reading a file found.
struct RegularFileContents {
    enum class State { read, missing, notRegular, failed };
    State state = State::failed;
    Data bytes;
    // Why it was not read: the system's error text, "not a regular file" or "larger than N
    // bytes".
    std::string problem;
};

// The bytes of the regular file at path (symbolic links followed), read whole when it holds at
// most maximumSize bytes. It is opened without blocking, so a FIFO or device put in its place
// cannot hang the reader, and anything but a regular file is refused unread.
RegularFileContents readRegularFile(const std::filesystem::path& path, std::size_t maximumSize);

}  // namespace platform
