#include "OpenedMedia.h"

extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <platform/system/Log.h>
#include <platform/tasks/TaskContext.h>
#include <platform/tasks/TaskErrors.h>

#include "DeclaredExtent.h"
#include "platform/media/MediaFile.h"

namespace platform {

namespace {

// Formats whose files only name other files to read (playlists, lists of files or assets,
// session descriptions): following them would open whatever they name, a FIFO or device
// included, so they are refused whatever the file is called.
bool namesOtherFiles(const AVInputFormat* format) {
    static constexpr std::string_view listing[] = {"hls", "concat", "dash", "imf", "vobsub", "sdp"};
    const std::string_view names = format->name;
    for (std::size_t start = 0; start <= names.size();) {
        const std::size_t end = std::min(names.find(',', start), names.size());
        const std::string_view name = names.substr(start, end - start);
        for (std::string_view listed : listing) {
            if (name == listed) return true;
        }
        start = end + 1;
    }
    return false;
}

// Whatever a demuxer would open besides the file itself (a playlist's segments, a list's
// entries, a reference) is refused: a file's metadata is read from that file alone.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// libavformat's messages, line by line, into the system's log at debug level, where they help
// whoever looks into a damaged file without reaching a user's terminal. The callback is
// process-wide and called from any thread at once; a line may arrive in pieces, so the pieces
// are gathered per thread.
void forwardLibraryLog(void* object, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) return;
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    av_log_format_line2(object, level, format, arguments, piece, sizeof piece, &printPrefix);
    pending += piece;
    if (pending.empty() || (pending.back() != '\n' && pending.size() < 4096)) return;
    if (pending.back() == '\n') pending.pop_back();
    log(LogLevel::debug, "libavformat", pending);
    pending.clear();
}

void routeLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forwardLibraryLog); });
}

constexpr int kBufferSize = 64 * 1024;

std::string errorText(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool operator==(const FileIdentity& a, const FileIdentity& b) {
    auto same = [](const timespec& x, const timespec& y) {
        return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
    };
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           same(a.modified, b.modified) && same(a.changed, b.changed);
}

bool OpenedMedia::Limits::reached() const {
    return stop.stop_requested() || std::chrono::steady_clock::now() >= deadline;
}

int OpenedMedia::interrupted(void* limits) {
    return static_cast<const Limits*>(limits)->reached() ? 1 : 0;
}

int OpenedMedia::readPacket(void* self, std::uint8_t* buffer, int size) {
    auto& media = *static_cast<OpenedMedia*>(self);
    if (media.limits_.reached()) return AVERROR_EXIT;
    for (;;) {
        const ssize_t count = ::read(media.descriptor_, buffer, static_cast<std::size_t>(size));
        if (count > 0) {
            media.readSome_ = true;
            return static_cast<int>(count);
        }
        if (count == 0) {
            media.reachedEnd_ = true;
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            media.readFailure_ = errno;
            return AVERROR(errno);
        }
    }
}

std::int64_t OpenedMedia::seek(void* self, std::int64_t offset, int whence) {
    auto& media = *static_cast<OpenedMedia*>(self);
    if (media.limits_.reached()) return AVERROR_EXIT;
    if (whence & AVSEEK_SIZE) return media.identity_.size;
    const off_t position = ::lseek(media.descriptor_, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

OpenedMedia::OpenedMedia(const std::filesystem::path& shown, const std::filesystem::path& absolute)
    : limits_{std::chrono::steady_clock::now() + deadline, currentStopToken()} {
    routeLibraryLog();
    const MediaError notRegular(shown.string() + ": not a readable regular file");
    // Looked at before it is opened, since opening a device can act on it; then the opened
    // file itself is checked, as the path may name another file by then.
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw notRegular;
    descriptor_ = ::open(absolute.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor_ < 0) throw notRegular;
    if (::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) {
        release();
        throw notRegular;
    }
    identity_ = FileIdentity::of(info);

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    io_ = buffer ? avio_alloc_context(buffer, kBufferSize, 0, this, readPacket, nullptr, seek)
                 : nullptr;
    context_ = io_ ? avformat_alloc_context() : nullptr;
    if (!context_) {
        if (!io_) av_free(buffer);
        release();
        throw MediaError(shown.string() + ": out of memory");
    }
    context_->pb = io_;
    // The context never closes what it was handed.
    context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    context_->interrupt_callback = {interrupted, &limits_};
    context_->io_open = refuseNestedOpen;

    // The name libavformat knows the file by: its extension helps to tell the format, and
    // nothing in it is taken for a protocol.
    const std::string url = "file:" + absolute.string();
    const AVInputFormat* format = nullptr;
    int status = av_probe_input_buffer2(io_, &format, url.c_str(), context_, 0, 0);
    // At AVPROBE_SCORE_RETRY or below libavformat's guess may be wrong, and it warns so; with no
    // format at all it has none. The lowest score is what the file's name alone earns, or bytes
    // of no format in which a prober found one thing that may be its own (random bytes as MPEG
    // audio), or a stream of too few frames for a prober to be sure of; and an MPEG audio or
    // ADTS stream cut after its first frame may look more like MPEG-TS or H.263 than like
    // itself. Only the frames themselves, followed from the start, tell such a stream from
    // bytes of no format and a whole stream from a cut one, whatever libavformat goes on to make
    // of them.
    const bool unsure = readSome_ && (status == AVERROR_INVALIDDATA ||
                                      (status >= 0 && status <= AVPROBE_SCORE_RETRY));
    if (status < 0 && !unsure) fail(shown, status, nullptr);
    if (unsure) {
        const ElementaryStream stream = elementaryStream(
            identity_.size, [this](std::int64_t offset, std::uint8_t* into, std::size_t length) {
                return readAt(offset, into, length);
            });
        const AVInputFormat* streamFormat =
            stream.format ? av_find_input_format(stream.format) : nullptr;
        switch (stream.frames) {
            case ElementaryFrames::whole:
                // The frames say what the bytes are more surely than a guess.
                if (streamFormat) format = streamFormat;
                break;
            case ElementaryFrames::cut:
                fail(shown, AVERROR_EOF, streamFormat);
            case ElementaryFrames::none:
                if (limits_.reached()) fail(shown, AVERROR_EXIT, format);
                // libavformat's prober looks past one ID3v2 tag, and ten bytes more wherever its
                // flag 0x10 is set, which announces a footer in ID3v2.4 alone: behind an ID3v2.3
                // tag with that flag (or behind several tags) it may find nothing but the file's
                // name to go by. Its guess stands where the data, where its reader will find it,
                // is surely of that format.
                if (status >= 0 && dataAfterId3v2TagsIs(format)) break;
                // Nothing libavformat knows: a damaged file of a structure told by its first
                // unit's mark, or no media.
                if (status < 0) fail(shown, status, nullptr);
                // A guess above the lowest score stands: the bytes are not frames of one stream
                // from the start, but they may well be another format's.
                if (status > 1) break;
                release();
                throw MediaError(shown.string() + ": cannot be read as media (" +
                                 errorText(AVERROR_INVALIDDATA) + ")");
        }
    }
    if (namesOtherFiles(format)) {
        const std::string name = format->name;
        release();
        throw MediaError(shown.string() + ": a list of other files (" + name +
                         "), which is not followed");
    }
    // Any other file a demuxer opens by itself is opened through the file protocol only.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    status = avformat_open_input(&context_, url.c_str(), format, &options);
    av_dict_free(&options);
    if (status < 0) fail(shown, status, format);
    // What libavformat read may be all there is while the file's own sizes say there is
    // more: the end of the file came first.
    if (!readSome_ || declaresMoreThanItHolds(context_, format) || limits_.reached()) {
        fail(shown, AVERROR_EOF, format);
    }
}

bool OpenedMedia::declaresMoreThanItHolds(const AVFormatContext* opened,
                                          const AVInputFormat* format) {
    if (readFailure_ != 0) return false;
    return platform::declaresMoreThanItHolds(
        format, opened, identity_.size,
        [this](std::int64_t offset, std::uint8_t* into, std::size_t length) {
            return readAt(offset, into, length);
        });
}

bool OpenedMedia::dataAfterId3v2TagsIs(const AVInputFormat* format) {
    const ReadAt read = [this](std::int64_t offset, std::uint8_t* into, std::size_t length) {
        return readAt(offset, into, length);
    };
    const auto size = static_cast<std::uint64_t>(identity_.size);
    const std::uint64_t start = afterId3v2Tags(read, size);
    if (format == nullptr || start == 0 || start >= size) return false;
    // As much as libavformat's prober first looks at, and the zeros it wants after it.
    const std::size_t length = std::min<std::uint64_t>(size - start, 2048);
    std::vector<std::uint8_t> bytes(length + AVPROBE_PADDING_SIZE, 0);
    if (!readAt(static_cast<std::int64_t>(start), bytes.data(), length)) return false;
    AVProbeData data{};
    data.filename = "";
    data.buf = bytes.data();
    data.buf_size = static_cast<int>(length);
    int score = 0;
    return av_probe_input_format3(&data, 1, &score) == format && score > AVPROBE_SCORE_RETRY;
}

bool OpenedMedia::readAt(std::int64_t offset, std::uint8_t* into, std::size_t length) {
    while (length > 0) {
        if (limits_.reached()) return false;
        const ssize_t count = ::pread(descriptor_, into, length, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        into += count;
        offset += count;
        length -= static_cast<std::size_t>(count);
    }
    return true;
}

void OpenedMedia::fail(const std::filesystem::path& shown, int status,
                       const AVInputFormat* format) {
    const bool cancelled = limits_.stop.stop_requested();
    const bool late = !cancelled && limits_.reached();
    // A read that failed is the cause, whatever libavformat made of it: the disk's fault.
    // Without one, libavformat's input/output errors and ends of file only mean that the file
    // held fewer bytes than its contents said; and a recognised file whose end was reached
    // before its data made sense, or whose own sizes say it holds more, is taken to be cut
    // short too.
    const bool shortRead = status == AVERROR(EIO) || status == AVERROR_EOF;
    const bool badData = status == AVERROR_INVALIDDATA || status == AVERROR(EINVAL);
    const bool cutShort =
        readFailure_ == 0 && (!readSome_ || shortRead ||
                              (badData && ((reachedEnd_ && format != nullptr) ||
                                           declaresMoreThanItHolds(nullptr, format))));
    const std::string reason = errorText(readFailure_ != 0 ? AVERROR(readFailure_) : status);
    // A format's first name ("mov" of "mov,mp4,m4a,3gp,3g2,mj2").
    const std::string data =
        format ? "its " +
                     std::string(format->name).substr(0, std::string_view(format->name).find(',')) +
                     " data"
               : std::string("its data");
    release();
    if (cancelled) throw CancellationError();
    if (late) {
        throw MediaError(shown.string() + ": not read as media within " +
                         std::to_string(deadline.count()) + " seconds");
    }
    if (cutShort) {
        // An empty file is one cut short before its first byte, whatever its name says.
        throw MediaError(shown.string() + ": damaged or cut short (" +
                         (readSome_ ? data + " is incomplete" : std::string("it is empty")) + ")");
    }
    throw MediaError(shown.string() + ": cannot be read as media (" + reason + ")");
}

OpenedMedia::~OpenedMedia() { release(); }

void OpenedMedia::release() noexcept {
    if (context_) avformat_close_input(&context_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

}  // namespace platform
