#pragma once

#include <filesystem>

#include "platform/values/Data.h"

namespace platform {

// How a byte buffer is written to a file.
struct DataWritingOptions {
    // Written to a new file beside the target and renamed over it, so a reader sees the old
    // contents or the new, never a part.
    bool atomic = false;
    // Fails with EEXIST instead of replacing a file that is already there.
    bool withoutOverwriting = false;
};

// Writes the bytes to the file at the path, creating it with the process's default permissions
// when it does not exist. A failure throws NSError in "NSPOSIXErrorDomain" with errno as its
// code and the path under "NSFilePath"; an atomic write that fails leaves the previous file
// whole and no temporary file behind.
void writeData(const Data& data, const std::filesystem::path& path,
               DataWritingOptions options = {});

}  // namespace platform
