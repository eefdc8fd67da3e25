#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stop_token>

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform {

// What tells one version of a file from another without reading it: a file replaced, written
// or touched since has another.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity of(const struct stat& info);
    friend bool operator==(const FileIdentity& a, const FileIdentity& b);
};

// One regular file opened as media by libavformat, which reads it through a descriptor of ours
// and never opens anything itself: a path that looks like a URL ("pipe:0", "Live: 2020.mp3") is
// just a file, and a playlist or list of other files is refused rather than followed, so no FIFO
// or device it names can block the reader. Reading gives up at the deadline or when the task
// that opens the file is cancelled. libavformat's own messages go to the system's log at debug
// level.
class OpenedMedia {
public:
    static constexpr std::chrono::seconds deadline{10};

    // Throws MediaError naming `shown` (the path as the caller gave it) when the file is not a
    // readable regular file or cannot be read as media, CancellationError when the current task
    // is cancelled while it is read.
    OpenedMedia(const std::filesystem::path& shown, const std::filesystem::path& absolute);
    ~OpenedMedia();
    OpenedMedia(const OpenedMedia&) = delete;
    OpenedMedia& operator=(const OpenedMedia&) = delete;

    const AVFormatContext& context() const { return *context_; }
    // The version of the file that was read.
    const FileIdentity& identity() const { return identity_; }

private:
    struct Limits {
        std::chrono::steady_clock::time_point deadline;
        std::stop_token stop;
        bool reached() const;
    };

    static int interrupted(void* limits);
    static int readPacket(void* self, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* self, std::int64_t offset, int whence);
    // Reads exactly `length` bytes at `offset`, outside libavformat; false when the file ends
    // first, a read fails or the limits are reached.
    bool readAt(std::int64_t offset, std::uint8_t* into, std::size_t length);
    // Whether the file, recognised as `format` if it was (and opened as `opened`, if it could
    // be), holds less than its own sizes declare; never after a read failed.
    bool declaresMoreThanItHolds(const AVFormatContext* opened, const AVInputFormat* format);
    // Whether libavformat's prober, shown the bytes where its reader finds the data after the
    // ID3v2 tags the file starts with, takes them for `format` with confidence; false without
    // such tags.
    bool dataAfterId3v2TagsIs(const AVInputFormat* format);
    // Frees what the constructor made, then throws the error for `status`, in the format
    // `format` when the file was recognised as one.
    [[noreturn]] void fail(const std::filesystem::path& shown, int status,
                           const AVInputFormat* format);
    void release() noexcept;

    Limits limits_;
    int descriptor_ = -1;
    // What the reads met: libavformat reports a short read of a cut-short file with the same
    // AVERROR(EIO) as a failing disk, so the reads themselves tell the two apart.
    int readFailure_ = 0;  // the errno of a read that failed
    bool reachedEnd_ = false;
    bool readSome_ = false;  // a read gave a byte: the file is not empty
    FileIdentity identity_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* context_ = nullptr;
};

}  // namespace platform
