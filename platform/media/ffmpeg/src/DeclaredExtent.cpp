#include "DeclaredExtent.h"

extern "C" {
#include <libavutil/crc.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Offset = std::uint64_t;

// a + b, or the largest offset when the sum does not fit: beyond any file.
Offset plus(Offset a, Offset b) {
    Offset sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<Offset>::max() : sum;
}

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[1]} << 8 | bytes[0];
}

bool startsWith(const std::uint8_t* bytes, std::string_view tag) {
    return std::equal(tag.begin(), tag.end(), bytes,
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// The file as a walk sees it.
struct File {
    const ReadAt& read;
    Offset size;
    // Where its data starts: after the ID3v2 tags it starts with, which libavformat reads before
    // any format's data, or past the end of the file when one reaches past it.
    Offset start = 0;
};

}  // namespace

std::uint64_t afterId3v2Tags(const ReadAt& read, std::uint64_t size) {
    Offset at = 0;
    std::uint8_t bytes[10];
    // A header counts as a tag only where libavformat takes it for one: a version and a
    // revision that are no 0xFF, and a size whose bytes keep their top bit clear.
    const auto isTagHeader = [&] {
        return startsWith(bytes, "ID3") && bytes[3] != 0xFF && bytes[4] != 0xFF &&
               ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80) == 0;
    };
    while (at < size && size - at >= 10 && read(static_cast<std::int64_t>(at), bytes, 10) &&
           isTagHeader()) {
        // A size in four 7-bit bytes, after the 10-byte header; a footer of 10 bytes where
        // ID3v2.4 flags one. In ID3v2.3 and ID3v2.2 that flag means nothing, and libavformat's
        // reader skips no footer there.
        const Offset length = Offset{bytes[6] & 0x7Fu} << 21 | Offset{bytes[7] & 0x7Fu} << 14 |
                              Offset{bytes[8] & 0x7Fu} << 7 | (bytes[9] & 0x7Fu);
        const bool footer = bytes[3] == 4 && (bytes[5] & 0x10) != 0;
        at = plus(at, 10 + length + (footer ? 10 : 0));
    }
    return at;
}

namespace {

File fileOf(const ReadAt& read, Offset size) { return {read, size, afterId3v2Tags(read, size)}; }

// Each walk gives where the file's data ends by the sizes its units declare, from its start
// after any ID3v2 tags up to the first thing that is none of its units (a tag another program
// appended, garbage), or nothing when the structure declares nothing of its end.
using Walk = std::optional<Offset> (*)(const File&);

// ISO BMFF and QuickTime: boxes of a 32-bit size (1: a 64-bit one follows the type; 0: up to
// the end of the file) and a type.
std::optional<Offset> boxes(const File& file) {
    // The types that stand at the top of a file, so that bytes appended after the last box
    // are not read as one.
    static constexpr std::string_view topLevel[] = {"ftyp", "styp", "moov", "mdat", "free", "skip",
                                                    "wide", "pnot", "uuid", "moof", "mfra", "sidx",
                                                    "ssix", "prft", "emsg", "meta", "pdin"};
    Offset at = file.start;
    while (at < file.size) {
        std::uint8_t header[16];
        if (!file.read(at, header, 8)) return at;
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        if (std::find(std::begin(topLevel), std::end(topLevel), type) == std::end(topLevel)) {
            return at;
        }
        Offset length = bigEndian32(header);
        Offset headerLength = 8;
        if (length == 0) return file.size;
        if (length == 1) {
            if (!file.read(at + 8, header + 8, 8)) return at;
            length = Offset{bigEndian32(header + 8)} << 32 | bigEndian32(header + 12);
            headerLength = 16;
        }
        if (length < headerLength) return at;
        at = plus(at, length);
    }
    return at;
}

// An EBML variable-length number: its length in bytes and its value, with the length marker
// kept (as element IDs are written) or not (as sizes are).
std::optional<std::pair<unsigned, Offset>> variableLength(const std::uint8_t* bytes,
                                                          std::size_t available, bool keepMarker) {
    if (available == 0 || bytes[0] == 0) return std::nullopt;
    const unsigned length = static_cast<unsigned>(std::countl_zero(bytes[0])) + 1;
    if (length > available) return std::nullopt;
    Offset value = keepMarker ? bytes[0] : bytes[0] & (0xFFu >> length);
    for (unsigned i = 1; i < length; ++i) value = value << 8 | bytes[i];
    return std::pair{length, value};
}

// Matroska and WebM: the EBML header and the segments, each an element of a declared size.
std::optional<Offset> elements(const File& file) {
    constexpr Offset ebmlHeader = 0x1A45DFA3, segment = 0x18538067;
    Offset at = file.start;
    while (at < file.size) {
        std::uint8_t header[12];
        const std::size_t available =
            static_cast<std::size_t>(std::min<Offset>(12, file.size - at));
        if (!file.read(at, header, available)) return at;
        const auto id = variableLength(header, available, true);
        if (!id || (id->second != ebmlHeader && id->second != segment)) return at;
        const auto length = variableLength(header + id->first, available - id->first, false);
        if (!length) return at;
        // All ones: a size left open, as a live recording's is, which declares nothing.
        if (length->second == (Offset{1} << (7 * length->first)) - 1) return file.size;
        at = plus(plus(at, id->first + length->first), length->second);
    }
    return at;
}

// A 32-bit size that its writer could not know and put in place of one: 0, all ones, or a
// figure near 2 GiB, as recorders writing to a pipe leave (sox 0x7FFFF000 in a WAV and
// 0x7F000000 in an AIFF, arecord 0x80000000, each with the header before the samples added).
bool isPlaceholder(std::uint32_t size) {
    constexpr std::uint32_t twoGiB = 0x80000000, near = 0x01000000;
    return size == 0 || size == 0xFFFFFFFF || (size >= twoGiB - near && size <= twoGiB + near);
}

// Four printable ASCII characters, as every RIFF and IFF chunk is named.
bool isChunkName(const std::uint8_t* bytes) {
    return std::all_of(bytes, bytes + 4, [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; });
}

// Where the chunks inside a form end, walked from `at` to the end of the file (each padded to
// an even length, but for the last one of the file); none when one of them has a size its
// writer could not know and runs to the end of the file.
std::optional<Offset> innerChunks(const File& file, Offset at, bool littleEndian) {
    while (at < file.size) {
        std::uint8_t header[8];
        // A chunk's header cut through.
        if (file.size - at < 8) return at + 8;
        if (!file.read(at, header, 8)) return std::nullopt;
        if (!isChunkName(header)) return at;
        const std::uint32_t length =
            littleEndian ? littleEndian32(header + 4) : bigEndian32(header + 4);
        const Offset end = plus(at, 8 + Offset{length});
        // The samples' chunk of no size is one whose size was never filled in, as much as one
        // of a size past the end of the file.
        const bool samples = startsWith(header, "data") || startsWith(header, "SSND");
        if (isPlaceholder(length) && (end > file.size || (length == 0 && samples))) {
            return std::nullopt;
        }
        at = (length & 1) != 0 && end < file.size ? plus(end, 1) : end;
    }
    return at;
}

// RIFF (WAV, AVI) and IFF (AIFF): forms of the kind the file starts with, each of a declared
// size and padded to an even length. Where a form's size says more than the file holds, its
// chunks have the word when the size is a placeholder; and a form that counts its own
// eight-byte header too (a common mistake) is whole when its chunks end with the file.
std::optional<Offset> chunks(const File& file) {
    std::uint8_t form[8];
    if (!file.read(static_cast<std::int64_t>(file.start), form, 8)) return std::nullopt;
    const bool littleEndian =
        startsWith(form, "RIFF") || startsWith(form, "RF64") || startsWith(form, "BW64");
    if (!littleEndian && !startsWith(form, "FORM") && !startsWith(form, "RIFX"))
        return std::nullopt;
    Offset at = file.start;
    while (at < file.size) {
        std::uint8_t header[8];
        if (!file.read(at, header, 8) || !std::equal(header, header + 4, form)) return at;
        const std::uint32_t length =
            littleEndian ? littleEndian32(header + 4) : bigEndian32(header + 4);
        Offset end = plus(at, 8 + Offset{length});
        // The last form of a file may go without its pad byte.
        if ((length & 1) != 0 && end < file.size) end = plus(end, 1);
        // A form of no size is one whose size was never filled in.
        if (end <= file.size && length != 0) {
            at = end;
            continue;
        }
        // The chunks follow the four bytes that name the form's kind.
        const std::optional<Offset> inner = innerChunks(file, plus(at, 12), littleEndian);
        if (!inner) return file.size;
        if (isPlaceholder(length)) return *inner;
        if (*inner == file.size && end - file.size == 8) return file.size;
        return end;
    }
    return at;
}

// WavPack: blocks of a declared size, one after the other.
std::optional<Offset> blocks(const File& file) {
    Offset at = file.start;
    while (at < file.size) {
        std::uint8_t header[8];
        if (!file.read(at, header, 8) || !startsWith(header, "wvpk")) return at;
        at = plus(at, 8 + Offset{littleEndian32(header + 4)});
    }
    return at;
}

// FLAC: its mark, then metadata blocks of a declared size (the stream's information first, tags,
// pictures), the last one flagged; the frames after them say nothing of their length. So only
// where the blocks end is declared, and nothing when they end inside the file. libavformat
// reads bytes after an ID3v2 tag that do not start with the whole mark as frames without
// blocks, so the first bytes of a mark are a cut.
std::optional<Offset> metadataBlocks(const File& file) {
    constexpr std::string_view mark = "fLaC";
    std::uint8_t header[4];
    const Offset left = std::min<Offset>(mark.size(), file.size - file.start);
    if (!file.read(static_cast<std::int64_t>(file.start), header, static_cast<std::size_t>(left)) ||
        !mark.starts_with(std::string_view(reinterpret_cast<const char*>(header),
                                           static_cast<std::size_t>(left)))) {
        return std::nullopt;
    }
    Offset at = plus(file.start, mark.size());
    for (bool last = false; !last;) {
        if (at >= file.size || file.size - at < 4) return plus(at, 4);
        if (!file.read(static_cast<std::int64_t>(at), header, 4)) return std::nullopt;
        last = (header[0] & 0x80) != 0;
        at = plus(at, 4 + (Offset{header[1]} << 16 | Offset{header[2]} << 8 | header[3]));
    }
    return at > file.size ? std::optional(at) : std::nullopt;
}

// Up to `length` bytes at `at`, as many as the file holds there; none when a read fails.
std::optional<std::vector<std::uint8_t>> bytesAt(const File& file, Offset at, Offset length) {
    if (at >= file.size) return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(length, file.size - at)));
    if (!bytes.empty() && !file.read(static_cast<std::int64_t>(at), bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

// Ogg: pages, each of a 27-byte header, a table of its segments' lengths and the segments.
// Only the last pages are walked, from the first whose checksum holds in the last two pages'
// worth of the file (a page has 65 307 bytes at most), where libavformat looks for the file's
// length itself.
std::optional<Offset> pages(const File& file) {
    constexpr Offset header = 27, largest = header + 255 + 255 * 255;
    // Bytes made to look like pages could otherwise have many checksums computed.
    constexpr int attempts = 64;
    const Offset from = std::max(file.start, file.size > 2 * largest ? file.size - 2 * largest : 0);
    const auto window = bytesAt(file, from, file.size - from);
    if (!window) return std::nullopt;
    const std::uint8_t* bytes = window->data();
    const Offset length = window->size();
    // The length of the page at `at`, as far as the window shows it: its header's, its table's
    // while they are cut through.
    auto pageLength = [&](Offset at) -> Offset {
        if (length - at < header) return header;
        const unsigned segments = bytes[at + 26];
        if (length - at < header + segments) return header + segments;
        Offset body = 0;
        for (unsigned i = 0; i < segments; ++i) body += bytes[at + header + i];
        return header + segments + body;
    };
    auto isPage = [&](Offset at) {
        const Offset left = length - at;
        return std::string_view("OggS").starts_with(std::string_view(
                   reinterpret_cast<const char*>(bytes + at), std::min<Offset>(4, left))) &&
               (left <= 4 || bytes[at + 4] == 0);
    };
    std::optional<Offset> first;
    if (from == file.start) {
        first = 0;
    } else {
        const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE);
        // Each page is searched for, not tried at every byte of a window of up to 130 KB.
        const std::string_view text(reinterpret_cast<const char*>(bytes),
                                    static_cast<std::size_t>(length));
        int tried = 0;
        for (Offset at = text.find("OggS");
             at != std::string_view::npos && at + header <= length && tried < attempts && !first;
             at = text.find("OggS", at + 1)) {
            if (bytes[at + 4] != 0) continue;
            const Offset page = pageLength(at);
            if (at + page > length) continue;
            ++tried;
            // The checksum is of the page with its own place in the header zeroed.
            std::uint8_t head[header];
            std::copy(bytes + at, bytes + at + header, head);
            std::fill(head + 22, head + 26, std::uint8_t{0});
            std::uint32_t crc = av_crc(table, 0, head, header);
            crc = av_crc(table, crc, bytes + at + header, static_cast<std::size_t>(page - header));
            if (crc == bigEndian32(bytes + at + 22)) first = at;
        }
    }
    if (!first) return std::nullopt;
    Offset at = *first;
    while (at < length && isPage(at)) at += pageLength(at);
    return from + at;
}

// MPEG audio (layers I to III of MPEG-1, 2 and 2.5): the length of the frame whose header is
// `bits`, or 0 when it is none that libavformat would read (a free bit rate, a reserved value).
Offset frameLength(std::uint32_t bits) {
    const unsigned version = (bits >> 19) & 3, layer = (bits >> 17) & 3,
                   bitRateIndex = (bits >> 12) & 15, rateIndex = (bits >> 10) & 3,
                   padding = (bits >> 9) & 1;
    if ((bits >> 21) != 0x7FF || version == 1 || layer == 0 || bitRateIndex == 0 ||
        bitRateIndex == 15 || rateIndex == 3) {
        return 0;
    }
    // In kbit/s: MPEG-1's, then the others', each for layers III, II and I.
    static constexpr std::uint16_t bitRates[2][3][15] = {
        {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}},
        {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}}};
    static constexpr Offset samplingRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const Offset bitRate = Offset{bitRates[mpeg1 ? 0 : 1][layer - 1][bitRateIndex]} * 1000;
    const Offset samplingRate = samplingRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layer == 3) return (12 * bitRate / samplingRate + padding) * 4;
    return (layer == 1 && !mpeg1 ? 72 : 144) * bitRate / samplingRate + padding;
}

// Whether two frame headers are of one stream: the same version, layer and sampling rate.
bool sameStream(std::uint32_t a, std::uint32_t b) {
    constexpr std::uint32_t fixed = 0xFFFE0C00;
    return (a & fixed) == (b & fixed);
}

// The frames of an elementary stream whose headers give their lengths.
struct FrameSyntax {
    std::size_t headerLength;
    // The length of the frame whose header starts `header` (headerLength bytes), with the header;
    // 0 when it is no header libavformat would read.
    Offset (*length)(const std::uint8_t* header);
    // Whether two headers are of one stream.
    bool (*sameStream)(const std::uint8_t* a, const std::uint8_t* b);
    // How many whole frames, with nothing after them, make a stream libavformat reads.
    int fewest;
    // How far before the end of its data a stream's frames are looked for: room for several of
    // its longest frames.
    Offset nearEnd;
    // libavformat's name for the format.
    const char* format;
};

Offset mpegFrameLength(const std::uint8_t* header) { return frameLength(bigEndian32(header)); }

bool sameMpegStream(const std::uint8_t* a, const std::uint8_t* b) {
    return sameStream(bigEndian32(a), bigEndian32(b));
}

// ADTS (AAC): a 12-bit sync word, layer 0, a sampling rate of the table's 13 and the frame's
// length, header included, in 13 bits.
Offset adtsFrameLength(const std::uint8_t* header) {
    if (header[0] != 0xFF || (header[1] & 0xF6) != 0xF0 || ((header[2] >> 2) & 15) > 12) return 0;
    const Offset length =
        Offset{header[3] & 3u} << 11 | Offset{header[4]} << 3 | Offset{header[5]} >> 5;
    const Offset headerLength = (header[1] & 1) != 0 ? 7 : 9;
    return length > headerLength ? length : 0;
}

// The same version, profile, sampling rate and channels.
bool sameAdtsStream(const std::uint8_t* a, const std::uint8_t* b) {
    constexpr std::uint32_t fixed = 0xFFFEFDC0;
    return (bigEndian32(a) & fixed) == (bigEndian32(b) & fixed);
}

// libavformat's mp3 demuxer reads no stream of a single frame; its AAC one reads one. An MPEG
// audio frame is at most some 2.9 KB long, an ADTS one 8 KB.
constexpr FrameSyntax mpegAudio{4, mpegFrameLength, sameMpegStream, 2, 16 * 1024, "mp3"},
    adts{7, adtsFrameLength, sameAdtsStream, 1, 32 * 1024, "aac"};

// Frames of one stream that follow one another.
struct Frames {
    Offset start = 0;                      // of the first
    std::array<std::uint8_t, 8> header{};  // the first's
    Offset end = 0;                        // where they stop
};

// The frames from the first place at or after `from` where three follow one another (or, when
// `from` is known to start a frame, from there), up to `limit`: of the stream whose header is
// `stream` unless it is null. They end past `limit` when the last reaches past it, or when a
// frame header that the end of the file cuts through follows them.
std::optional<Frames> framesIn(const File& file, const FrameSyntax& syntax, Offset from,
                               Offset limit, const std::uint8_t* stream, bool fromIsFrame) {
    if (from >= limit) return std::nullopt;
    const Offset headerLength = syntax.headerLength;
    const auto window = bytesAt(file, from, limit - from + headerLength);
    if (!window) return std::nullopt;
    const Offset length = window->size();
    const std::uint8_t* bytes = window->data();
    for (Offset start = 0; start + headerLength <= length && from + start < limit; ++start) {
        const std::uint8_t* first = bytes + start;
        if (syntax.length(first) == 0 || (stream && !syntax.sameStream(first, stream))) continue;
        Offset at = start;
        int count = 0;
        while (from + at < limit && at + headerLength <= length &&
               syntax.sameStream(bytes + at, first)) {
            const Offset frame = syntax.length(bytes + at);
            if (frame == 0) break;
            at += frame;
            ++count;
        }
        if (count < 3 && !(start == 0 && fromIsFrame && count > 0)) continue;
        Frames frames{from + start, {}, from + at};
        std::copy(first, first + headerLength, frames.header.begin());
        if (frames.end < limit && at < length && at + headerLength > length &&
            from + length == file.size && bytes[at] == 0xFF) {
            frames.end = plus(frames.end, headerLength);
        }
        return frames;
    }
    return std::nullopt;
}

// Where the tags that end a file start, as far as they look whole: an ID3v1 tag, and an APEv2
// tag before it, by its footer.
Offset wholeTagsStart(const File& file) {
    Offset end = file.size;
    std::uint8_t bytes[32];
    if (end >= 128 && file.read(static_cast<std::int64_t>(end - 128), bytes, 3) &&
        startsWith(bytes, "TAG")) {
        end -= 128;
    }
    if (end >= 32 && file.read(static_cast<std::int64_t>(end - 32), bytes, 32) &&
        startsWith(bytes, "APETAGEX") && (littleEndian32(bytes + 20) & (1u << 29)) == 0) {
        // The size counts the items and the footer; a header before them when flagged.
        const Offset length =
            Offset{littleEndian32(bytes + 12)} + ((bytes[23] & 0x80) != 0 ? 32 : 0);
        if (length <= end) end -= length;
    }
    return end;
}

// The first frames of a stream after the ID3v2 tags, a little after them at most, as the
// demuxers look for them.
std::optional<Frames> firstFrames(const File& file, const FrameSyntax& syntax) {
    constexpr Offset firstWithin = 64 * 1024;
    return framesIn(file, syntax, file.start, std::min(file.size, plus(file.start, firstWithin)),
                    nullptr, false);
}

// Where the frame right after the ID3v2 tags ends, when the end of the file cuts through it or
// its header: the tags' end says where the stream starts, so a header there is the stream's
// first, not one that bytes of no format happen to hold. None without tags, when that frame is
// whole, or when no frame of `syntax` starts there.
std::optional<Offset> cutFirstFrame(const File& file, const FrameSyntax& syntax) {
    if (file.start == 0 || file.start >= file.size) return std::nullopt;
    const Offset left = file.size - file.start;
    std::uint8_t header[8];
    if (!file.read(static_cast<std::int64_t>(file.start), header,
                   static_cast<std::size_t>(std::min<Offset>(left, syntax.headerLength)))) {
        return std::nullopt;
    }
    // Of a header cut through, its first byte is all there is to tell it by.
    if (left < syntax.headerLength) {
        if (header[0] != 0xFF) return std::nullopt;
        return plus(file.start, syntax.headerLength);
    }
    const Offset length = syntax.length(header);
    if (length == 0 || length <= left) return std::nullopt;
    return plus(file.start, length);
}

// The frames of the stream that `first` begins, followed up to `limit` from a little before it,
// or from the first frame when that is near.
std::optional<Frames> framesBefore(const File& file, const FrameSyntax& syntax, const Frames& first,
                                   Offset limit) {
    const bool fromFirst = limit <= plus(first.start, syntax.nearEnd);
    return framesIn(file, syntax, fromFirst ? first.start : limit - syntax.nearEnd, limit,
                    first.header.data(), fromFirst);
}

// MPEG audio: ID3v2 tags, then frames, whose lengths their headers give. A Xing, Info or VBRI
// frame first counts the stream's bytes, from its first frame or from the start of the file as
// writers differ, and may be wrong (a writer's mistake, tags shrunk since): it says where the
// stream ends where the frames end there. Else the frames are followed from a little before
// the whole tags that end the file.
std::optional<Offset> mpegStream(const File& file) {
    if (const auto cut = cutFirstFrame(file, mpegAudio)) return cut;
    std::uint8_t bytes[16];
    const auto first = firstFrames(file, mpegAudio);
    if (!first) return std::nullopt;
    const std::uint32_t stream = bigEndian32(first->header.data());
    // A layer III frame's side information, after which a Xing or Info frame has its tag.
    const bool mpeg1 = ((stream >> 19) & 3) == 3, mono = ((stream >> 6) & 3) == 3;
    const Offset sideInformation = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::optional<Offset> count;
    if (((stream >> 17) & 3) == 1 &&
        file.read(static_cast<std::int64_t>(first->start + 4 + sideInformation), bytes, 16) &&
        (startsWith(bytes, "Xing") || startsWith(bytes, "Info"))) {
        // Flags, then the frame count and the byte count, each when flagged.
        const std::uint32_t flags = bigEndian32(bytes + 4);
        if ((flags & 2) != 0) count = bigEndian32(bytes + ((flags & 1) != 0 ? 12 : 8));
    } else if (file.read(static_cast<std::int64_t>(first->start + 4 + 32), bytes, 14) &&
               startsWith(bytes, "VBRI")) {
        count = bigEndian32(bytes + 10);
    }
    if (count) {
        for (const Offset end : {plus(first->start, *count), Offset{*count}}) {
            if (end <= first->start || end > file.size) continue;
            std::uint8_t next[4];
            const bool goesOn =
                end + 4 <= file.size && file.read(static_cast<std::int64_t>(end), next, 4) &&
                sameStream(bigEndian32(next), stream) && frameLength(bigEndian32(next)) != 0;
            const auto frames = framesBefore(file, mpegAudio, *first, end);
            if (!goesOn && frames && frames->end == end) return end;
        }
    }
    const auto last = framesBefore(file, mpegAudio, *first, wholeTagsStart(file));
    if (!last) return std::nullopt;
    return last->end;
}

// ADTS (AAC): ID3v2 tags, then frames, whose lengths their headers give, followed from a little
// before the whole tags that end the file.
std::optional<Offset> adtsStream(const File& file) {
    if (const auto cut = cutFirstFrame(file, adts)) return cut;
    const auto first = firstFrames(file, adts);
    if (!first) return std::nullopt;
    const auto last = framesBefore(file, adts, *first, wholeTagsStart(file));
    if (!last) return std::nullopt;
    return last->end;
}

// Where the last sample that libavformat's index of the file places ends; nothing without
// such an index.
std::optional<Offset> indexedEnd(const AVFormatContext& context) {
    std::optional<Offset> end;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVStream* stream = context.streams[i];
        const int count = avformat_index_get_entries_count(stream);
        for (int entry = 0; entry < count; ++entry) {
            const AVIndexEntry* sample = avformat_index_get_entry(stream, entry);
            if (!sample || sample->pos < 0 || sample->size <= 0) continue;
            const Offset sampleEnd =
                plus(static_cast<Offset>(sample->pos), static_cast<Offset>(sample->size));
            end = std::max(end.value_or(0), sampleEnd);
        }
    }
    return end;
}

// Whether a tag after the data, at `at`, was cut by the end of the file: an APEv2 tag that
// begins with its header (which gives the length of the rest), an ID3v1 tag (128 bytes), or the
// first bytes of either. What begins like an ID3v1 tag but holds a control character other
// than NUL in the tag's text fields is a line of text someone appended, not a tag.
bool trailingTagIsCut(const File& file, Offset at) {
    constexpr std::uint32_t isHeader = 1u << 29;
    constexpr std::string_view ape = "APETAGEX", id3v1 = "TAG";
    while (at < file.size) {
        const auto read = bytesAt(file, at, 128);
        if (!read) return false;
        const std::string_view bytes(reinterpret_cast<const char*>(read->data()), read->size());
        if (bytes.size() < ape.size() && ape.starts_with(bytes)) return true;
        if (bytes.starts_with(ape)) {
            if (bytes.size() < 32) return true;
            if ((littleEndian32(read->data() + 20) & isHeader) == 0) return false;
            at = plus(at, 32 + Offset{littleEndian32(read->data() + 12)});
            if (at > file.size) return true;
            continue;
        }
        if (bytes.size() < id3v1.size()) return id3v1.starts_with(bytes);
        if (!bytes.starts_with(id3v1) || bytes.size() == 128) return false;
        // Title, artist, album, year and comment, as far as they are there.
        const std::string_view fields = bytes.substr(3, 125 - 3);
        return std::none_of(fields.begin(), fields.end(), [](char c) {
            const auto byte = static_cast<std::uint8_t>(c);
            return (byte != 0 && byte < 0x20) || byte == 0x7F;
        });
    }
    return false;
}
}  // namespace

ElementaryStream elementaryStream(std::int64_t size, const ReadAt& read) {
    if (size <= 0) return {};
    const File file = fileOf(read, static_cast<Offset>(size));
    // A stream cut inside the frame that the tags before it place, named by its header where the
    // header is whole.
    for (const FrameSyntax* syntax : {&mpegAudio, &adts}) {
        if (cutFirstFrame(file, *syntax)) {
            return {ElementaryFrames::cut,
                    file.size - file.start >= syntax->headerLength ? syntax->format : nullptr};
        }
    }
    const Offset end = wholeTagsStart(file);
    Offset at = file.start;
    // The first header tells the syntax: an MPEG audio header's layer is never 0, an ADTS one's
    // always is.
    std::uint8_t first[8], header[8];
    const std::size_t available =
        at < end ? static_cast<std::size_t>(std::min<Offset>(adts.headerLength, end - at)) : 0;
    if (available < mpegAudio.headerLength ||
        !file.read(static_cast<std::int64_t>(at), first, available)) {
        return {};
    }
    const FrameSyntax* syntax = mpegAudio.length(first) != 0 ? &mpegAudio
                                : available == adts.headerLength && adts.length(first) != 0
                                    ? &adts
                                    : nullptr;
    if (!syntax) return {};
    auto found = [&](ElementaryFrames frames) { return ElementaryStream{frames, syntax->format}; };
    int frames = 0;
    while (at < end && end - at >= syntax->headerLength &&
           file.read(static_cast<std::int64_t>(at), header, syntax->headerLength)) {
        const Offset length = syntax->length(header);
        if (length == 0 || !syntax->sameStream(first, header)) break;
        // A frame that the end of the file cuts through, after one that is whole: as random
        // bytes seldom hold two headers one frame apart, those of a stream cut short.
        if (plus(at, length) > end) {
            return frames > 0 && end == file.size ? found(ElementaryFrames::cut)
                                                  : ElementaryStream{};
        }
        at += length;
        ++frames;
    }
    if (frames == 0) return {};
    if (at == end)
        return frames >= syntax->fewest ? found(ElementaryFrames::whole) : ElementaryStream{};
    // A header that the end of the file cuts through.
    if (end == file.size && end - at < syntax->headerLength) {
        std::uint8_t rest[8];
        if (file.read(static_cast<std::int64_t>(at), rest, end - at) && rest[0] == 0xFF) {
            return found(ElementaryFrames::cut);
        }
    }
    if (trailingTagIsCut(file, at)) return found(ElementaryFrames::cut);
    // Bytes after the frames that are no tag: appended, as text may be to any file; but a single
    // frame before them is too little to tell a stream from bytes of no format.
    return frames >= 2 ? found(ElementaryFrames::whole) : ElementaryStream{};
}

bool declaresMoreThanItHolds(const AVInputFormat* format, const AVFormatContext* opened,
                             std::int64_t size, const ReadAt& read) {
    if (size <= 0) return false;
    const File file = fileOf(read, static_cast<Offset>(size));
    // A tag before the data that reaches past the end of the file, or tags with no data after
    // them, whatever the format.
    if (file.start >= file.size && file.start > 0) return true;
    // By libavformat's name for the format (the first of its names), or, for a file it could
    // not tell, by the mark that the structure's first unit starts with after any ID3v2 tags,
    // else by the tags themselves.
    struct Structure {
        std::string_view name;
        Walk walk;
        std::size_t markAt;
        std::string_view mark;
    };
    static constexpr Structure structures[] = {
        {"mov", boxes, 4, "ftyp"},
        {"matroska", elements, 0, "\x1A\x45\xDF\xA3"},
        {"wav", chunks, 0, "RIFF"},
        {"avi", chunks, 0, "RIFF"},
        {"aiff", chunks, 0, "FORM"},
        {"wv", blocks, 0, "wvpk"},
        {"mp3", mpegStream, 0, "ID3"},  // at the start of the file
        {"ogg", pages, 0, "OggS"},
        {"flac", metadataBlocks, 0, "fLaC"},
        // No mark of its own: an ADTS stream is told by libavformat alone.
        {"aac", adtsStream, 0, ""},
    };
    // The formats in which libavformat reads tags at the end of the file (APEv2, ID3v1): only
    // there is a tag lost at the cut a loss.
    static constexpr std::string_view tagsAtTheEnd[] = {"mp3", "aac",  "tta", "wv",
                                                        "mpc", "mpc8", "ape", "tak"};
    const std::string_view names = format ? format->name : "";
    std::string_view name = names.substr(0, names.find(','));
    auto markedAt = [&](Offset at) {
        std::uint8_t first[8] = {};
        const bool marked =
            at < file.size &&
            file.read(static_cast<std::int64_t>(at), first,
                      static_cast<std::size_t>(std::min<Offset>(sizeof first, file.size - at)));
        return std::find_if(std::begin(structures), std::end(structures),
                            [&](const Structure& known) {
                                return marked && !known.mark.empty() &&
                                       known.markAt + known.mark.size() <= sizeof first &&
                                       startsWith(first + known.markAt, known.mark);
                            });
    };
    auto structure = format
                         ? std::find_if(std::begin(structures), std::end(structures),
                                        [&](const Structure& known) { return known.name == name; })
                         : markedAt(file.start);
    if (!format && structure == std::end(structures)) structure = markedAt(0);
    std::optional<Offset> end;
    if (structure != std::end(structures)) {
        name = structure->name;
        end = structure->walk(file);
    } else if (opened) {
        end = indexedEnd(*opened);
    }
    if (!end) return false;
    if (*end > file.size) return true;
    return std::find(std::begin(tagsAtTheEnd), std::end(tagsAtTheEnd), name) !=
               std::end(tagsAtTheEnd) &&
           trailingTagIsCut(file, *end);
}

}  // namespace platform
