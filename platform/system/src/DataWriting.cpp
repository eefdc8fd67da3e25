/*
 * Writes a byte buffer to a file, either in place or through a uniquely named temporary file
 * beside it that is then moved into place. writeAndClose does the full write, the fsync and the
 * close, and fail turns an errno into a POSIX-domain NSError carrying the path. withoutOverwriting
 * is honoured both ways: by O_EXCL in place, by link() in the atomic case.
 */
#include "platform/system/DataWriting.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/values/NSError.h"
#include "platform/values/UUID.h"

namespace platform {

namespace {

[[noreturn]] void fail(int code, const std::filesystem::path& path) {
    throw NSError("NSPOSIXErrorDomain", code,
                  {{"NSFilePath", path.string()},
                   {NSError::localizedDescriptionKey,
                    "Writing \"" + path.string() + "\" failed: " + std::strerror(code)}});
}

// Writes everything and closes; returns 0 or the errno of the first failure.
int writeAndClose(int fd, const Data& data) {
    int failure = 0;
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(fd, data.data() + written, data.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = errno;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // EINVAL from fsync means the descriptor cannot be synchronized, for example a special file,
    // and is not counted as a failure.
    if (failure == 0 && ::fsync(fd) != 0 && errno != EINVAL) {
        failure = errno;
    }
    // close runs even after a failure, so the descriptor is always released; its own error is kept
    // only when nothing failed earlier.
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    return failure;
}

}  // namespace

void writeData(const Data& data, const std::filesystem::path& path, DataWritingOptions options) {
    if (!options.atomic) {
        const int flags =
            O_WRONLY | O_CREAT | O_CLOEXEC | (options.withoutOverwriting ? O_EXCL : O_TRUNC);
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0) {
            fail(errno, path);
        }
        if (const int failure = writeAndClose(fd, data)) {
            fail(failure, path);
        }
        return;
    }
    // A fresh name in the same folder, so the rename stays on one file system.
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + UUID().uuidString();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The error names the destination path, not the temporary name.
        fail(errno, path);
    }
    int failure = writeAndClose(fd, data);
    if (failure == 0) {
        // link() refuses an existing target where rename() would replace it.
        const int placed = options.withoutOverwriting ? ::link(temporary.c_str(), path.c_str())
                                                      : ::rename(temporary.c_str(), path.c_str());
        if (placed != 0) {
            failure = errno;
        }
    }
    // After a successful link the data has two names, so the temporary one is removed; after a
    // successful rename it no longer exists.
    if (failure != 0 || options.withoutOverwriting) {
        ::unlink(temporary.c_str());
    }
    if (failure != 0) {
        fail(failure, path);
    }
}

}  // namespace platform
