// The sizes a media file declares, and the frames of an elementary stream, are read from the
// file by hand: whatever its bytes, each walk ends, reads only inside the file, reads each byte
// a bounded number of times, and says the same of the same bytes. The first byte of an input picks
// the format libavformat would have recognised (or none, when the file's first unit's mark tells);
// the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "DeclaredExtent.h"

namespace {

constexpr const char* formats[] = {nullptr, "mov", "matroska", "wav", "avi", "aiff",
                                   "wv",    "mp3", "ogg",      "tta", "aac", "flac"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const char* name = formats[bytes[0] % std::size(formats)];
    const AVInputFormat* format = name ? av_find_input_format(name) : nullptr;
    if (name && !format) std::abort();
    const std::uint8_t* file = bytes + 1;
    const auto length = static_cast<std::int64_t>(size - 1);
    std::uint64_t read = 0;
    auto readAt = [&](std::int64_t offset, std::uint8_t* into, std::size_t count) {
        if (offset < 0) std::abort();
        read += count;
        if (offset > length || count > static_cast<std::size_t>(length - offset)) return false;
        std::memcpy(into, file + offset, count);
        return true;
    };
    const bool cut = platform::declaresMoreThanItHolds(format, nullptr, length, readAt);
    const platform::ElementaryStream stream = platform::elementaryStream(length, readAt);
    // A few windows of a bounded size, and the file a few times over.
    if (read > 16 * static_cast<std::uint64_t>(length) + (1u << 20)) std::abort();
    if (platform::declaresMoreThanItHolds(format, nullptr, length, readAt) != cut) std::abort();
    const platform::ElementaryStream again = platform::elementaryStream(length, readAt);
    if (again.frames != stream.frames || again.format != stream.format) std::abort();
    return 0;
}
