#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/values/Data.h"

namespace platform {

// A source of bytes read in pieces: over a byte buffer held in memory, or over a file. A
// stream is opened, read until it reports no more bytes, and closed; a file that cannot be
// opened or read puts the stream into the error state with a description of what failed.
// Subclasses deliver bytes of their own by overriding the virtual operations.
class InputStream {
public:
    enum class Status { notOpen, open, atEnd, closed, error };

    // A stream over the given bytes (none by default).
    explicit InputStream(Data data = {});
    virtual ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // A stream over the file at the path. Nothing is opened until open().
    static std::unique_ptr<InputStream> fromFile(std::filesystem::path path);

    virtual void open();
    virtual void close();
    // Whether a read may deliver bytes; false at the end, before open, after close and on error.
    virtual bool hasBytesAvailable() const;
    // Copies up to maxLength bytes into buffer and returns how many: 0 at the end, -1 on error
    // (see error()).
    virtual ssize_t read(std::uint8_t* buffer, std::size_t maxLength);
    // Direct access to the stream's own buffer where it has one; false where it has none.
    virtual bool getBuffer(const std::uint8_t** buffer, std::size_t* length);

    Status status() const { return status_; }
    // What failed, once the stream is in the error state.
    const std::optional<std::string>& error() const { return error_; }

protected:
    void setStatus(Status status) { status_ = status; }
    void fail(std::string description);

private:
    class File;
    Data data_;
    std::size_t offset_ = 0;
    Status status_ = Status::notOpen;
    std::optional<std::string> error_;
};

}  // namespace platform
