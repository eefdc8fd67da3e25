/*
 * Implements a byte stream with a status of not open, open, at end, closed or error, over either
 * in-memory Data or a file. The base class serves Data from a read offset; the File subclass
 * replaces open, read and close with system calls on a descriptor and records failures through
 * fail. A read before open returns 0, and a read after an error returns -1.
 */
#include "platform/values/InputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// A file is opened without blocking (a FIFO or device must not hang the reader) and only a
// regular file is read.
class InputStream::File final : public InputStream {
public:
    explicit File(std::filesystem::path path) : path_(std::move(path)) {}
    ~File() override { closeDescriptor(); }

    void open() override {
        if (status() != Status::notOpen) {
            return;
        }
        // O_CLOEXEC keeps the descriptor out of child processes; O_NOCTTY stops a terminal device
        // from becoming the controlling terminal.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) {
            fail(path_.string() + ": " + std::strerror(errno));
            return;
        }
        struct stat info {};
        // The descriptor is closed before failing, so a failed open holds no descriptor.
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            closeDescriptor();
            fail(path_.string() + ": not a regular file");
            return;
        }
        setStatus(Status::open);
    }

    void close() override {
        closeDescriptor();
        if (status() != Status::error) {
            setStatus(Status::closed);
        }
    }

    // No probing is done: the end of the file is found only when a read returns 0.
    bool hasBytesAvailable() const override { return status() == Status::open; }

    ssize_t read(std::uint8_t* buffer, std::size_t maxLength) override {
        if (status() == Status::error) {
            return -1;
        }
        if (status() != Status::open) {
            return 0;
        }
        ssize_t count;
        // Reads interrupted by a signal are retried instead of being reported as errors.
        do {
            count = ::read(fd_, buffer, maxLength);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            fail(path_.string() + ": " + std::strerror(errno));
            return -1;
        }
        // A zero-length request also returns 0, so it must not be mistaken for the end of the
        // file.
        if (count == 0 && maxLength > 0) {
            setStatus(Status::atEnd);
        }
        return count;
    }

    bool getBuffer(const std::uint8_t**, std::size_t*) override { return false; }

private:
    void closeDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::filesystem::path path_;
    int fd_ = -1;
};

InputStream::InputStream(Data data) : data_(std::move(data)) {}

InputStream::~InputStream() = default;

std::unique_ptr<InputStream> InputStream::fromFile(std::filesystem::path path) {
    return std::make_unique<File>(std::move(path));
}

void InputStream::open() {
    if (status_ == Status::notOpen) {
        status_ = Status::open;
    }
}

void InputStream::close() {
    if (status_ != Status::error) {
        status_ = Status::closed;
    }
}

bool InputStream::hasBytesAvailable() const {
    return status_ == Status::open && offset_ < data_.size();
}

ssize_t InputStream::read(std::uint8_t* buffer, std::size_t maxLength) {
    if (status_ == Status::error) {
        return -1;
    }
    if (status_ != Status::open) {
        return 0;
    }
    std::size_t count = std::min(maxLength, data_.size() - offset_);
    if (count > 0) {
        std::memcpy(buffer, data_.data() + offset_, count);
    }
    offset_ += count;
    // With 10 bytes, offset 8 and maxLength 4, two bytes are read and the status becomes atEnd;
    // empty data reaches atEnd on the first read.
    if (offset_ == data_.size()) {
        status_ = Status::atEnd;
    }
    return static_cast<ssize_t>(count);
}

// The buffer exposes the unread bytes in place; the offset does not move, so a later read returns
// those same bytes again.
bool InputStream::getBuffer(const std::uint8_t** buffer, std::size_t* length) {
    if (status_ != Status::open) {
        return false;
    }
    *buffer = data_.data() + offset_;
    *length = data_.size() - offset_;
    return true;
}

// The error status is sticky: close leaves it as error, and later reads return -1.
void InputStream::fail(std::string description) {
    status_ = Status::error;
    error_ = std::move(description);
}

}  // namespace platform
