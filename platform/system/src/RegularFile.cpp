/*
 * Reads a whole file into memory only when it is a regular file of at most maximumSize bytes, and
 * reports the outcome as a state plus a problem text instead of throwing. A failed open counts as
 * missing only for ENOENT. A failed fstat, an oversize file and a read error keep the state the
 * result was built with and put the reason in problem.
 */
#include "platform/system/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

RegularFileContents readRegularFile(const std::filesystem::path& path, std::size_t maximumSize) {
    RegularFileContents contents;
    // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat can reject it as
    // not regular.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        contents.state = errno == ENOENT ? RegularFileContents::State::missing
                                         : RegularFileContents::State::failed;
        contents.problem = std::strerror(errno);
        return contents;
    }
    const std::string tooLarge = "larger than " + std::to_string(maximumSize) + " bytes";
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        contents.problem = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        contents.state = RegularFileContents::State::notRegular;
        contents.problem = "not a regular file";
    } else if (static_cast<std::uint64_t>(status.st_size) > maximumSize) {
        contents.problem = tooLarge;
    } else {
        // One byte more than the size found, to notice a file that grows while it is read.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t total = 0;
        while (total < bytes.size()) {
            const ssize_t count = read(fd, bytes.data() + total, bytes.size() - total);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                contents.problem = std::strerror(errno);
                close(fd);
                return contents;
            }
            if (count == 0) {
                break;
            }
            total += static_cast<std::size_t>(count);
        }
        if (total > maximumSize) {
            contents.problem = tooLarge;
        } else {
            bytes.resize(total);
            contents.bytes = Data(std::move(bytes));
            contents.state = RegularFileContents::State::read;
        }
    }
    close(fd);
    return contents;
}

}  // namespace platform
