#include "DeclaredExtent.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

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
};

// Each walk gives where the file's data ends by the sizes its units declare, up to the first
// thing that is none of its units (a tag another program appended, garbage), or nothing when
// the structure declares nothing of its end.
using Walk = std::optional<Offset> (*)(const File&);

// ISO BMFF and QuickTime: boxes of a 32-bit size (1: a 64-bit one follows the type; 0: up to
// the end of the file) and a type.
std::optional<Offset> boxes(const File& file) {
    // The types that stand at the top of a file, so that bytes appended after the last box
    // are not read as one.
    static constexpr std::string_view topLevel[] = {"ftyp", "styp", "moov", "mdat", "free", "skip",
                                                    "wide", "pnot", "uuid", "moof", "mfra", "sidx",
                                                    "ssix", "prft", "emsg", "meta", "pdin"};
    Offset at = 0;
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
    Offset at = 0;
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

// RIFF (WAV, AVI) and IFF (AIFF): chunks of the form the file starts with, each of a declared
// size and padded to an even length.
std::optional<Offset> chunks(const File& file) {
    std::uint8_t form[8];
    if (!file.read(0, form, 8)) return std::nullopt;
    const bool littleEndian =
        startsWith(form, "RIFF") || startsWith(form, "RF64") || startsWith(form, "BW64");
    if (!littleEndian && !startsWith(form, "FORM") && !startsWith(form, "RIFX"))
        return std::nullopt;
    Offset at = 0;
    while (at < file.size) {
        std::uint8_t header[8];
        if (!file.read(at, header, 8) || !std::equal(header, header + 4, form)) return at;
        const std::uint32_t length =
            littleEndian ? littleEndian32(header + 4) : bigEndian32(header + 4);
        // What RF64 keeps there, and a writer that could not go back to fill the size in.
        if (length == 0xFFFFFFFF) return file.size;
        at = plus(at, 8 + Offset{length});
        // The last chunk of a file may go without its pad byte.
        if ((length & 1) != 0 && at < file.size) at = plus(at, 1);
    }
    return at;
}

// WavPack: blocks of a declared size, one after the other.
std::optional<Offset> blocks(const File& file) {
    Offset at = 0;
    while (at < file.size) {
        std::uint8_t header[8];
        if (!file.read(at, header, 8) || !startsWith(header, "wvpk")) return at;
        at = plus(at, 8 + Offset{littleEndian32(header + 4)});
    }
    return at;
}

// MPEG audio: the byte count of a Xing, Info or VBRI frame first in the stream, after the ID3v2
// tags. Writers differ on whether it counts those tags, so only a count larger than the whole
// file says anything (and what follows the stream is not known).
std::optional<Offset> mpegStream(const File& file) {
    Offset at = 0;
    std::uint8_t bytes[16];
    for (;;) {
        if (!file.read(at, bytes, 10)) return std::nullopt;
        if (!startsWith(bytes, "ID3")) break;
        // A size in four 7-bit bytes, after the 10-byte header; a footer of 10 bytes when
        // flagged.
        const Offset length = Offset{bytes[6] & 0x7Fu} << 21 | Offset{bytes[7] & 0x7Fu} << 14 |
                              Offset{bytes[8] & 0x7Fu} << 7 | (bytes[9] & 0x7Fu);
        at = plus(at, 10 + length + ((bytes[5] & 0x10) != 0 ? 10 : 0));
    }
    // A layer III frame header: MPEG-1 (3), MPEG-2 (2) or MPEG-2.5 (0), and its side
    // information's length, after which a Xing or Info frame has its tag.
    const unsigned version = (bytes[1] >> 3) & 3;
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0 || version == 1 ||
        ((bytes[1] >> 1) & 3) != 1) {
        return std::nullopt;
    }
    const bool mono = (bytes[3] >> 6) == 3;
    const Offset sideInformation = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::optional<Offset> count;
    if (file.read(at + 4 + sideInformation, bytes, 16) &&
        (startsWith(bytes, "Xing") || startsWith(bytes, "Info"))) {
        // Flags, then the frame count and the byte count, each when flagged.
        const std::uint32_t flags = bigEndian32(bytes + 4);
        if ((flags & 2) != 0) count = bigEndian32(bytes + ((flags & 1) != 0 ? 12 : 8));
    } else if (file.read(at + 4 + 32, bytes, 14) && startsWith(bytes, "VBRI")) {
        count = bigEndian32(bytes + 10);
    }
    if (count && *count > file.size) return count;
    return std::nullopt;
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

// Whether a tag after the data, at `at`, reaches past the end of the file: an APEv2 tag that
// begins with its header (which gives the length of the rest), an ID3v1 tag (128 bytes).
bool trailingTagIsCut(const File& file, Offset at) {
    constexpr std::uint32_t isHeader = 1u << 29;
    while (at < file.size) {
        std::uint8_t header[32];
        const auto available = static_cast<std::size_t>(std::min<Offset>(32, file.size - at));
        if (available < 8 || !file.read(at, header, available)) return false;
        if (startsWith(header, "APETAGEX")) {
            if (available < 32) return true;
            if ((littleEndian32(header + 20) & isHeader) == 0) return false;
            at = plus(at, 32 + Offset{littleEndian32(header + 12)});
            if (at > file.size) return true;
        } else {
            return startsWith(header, "TAG") && plus(at, 128) > file.size;
        }
    }
    return false;
}

}  // namespace

bool declaresMoreThanItHolds(const AVInputFormat* format, const AVFormatContext* opened,
                             std::int64_t size, const ReadAt& read) {
    if (size <= 0) return false;
    const File file{read, static_cast<Offset>(size)};
    // By libavformat's name for the format (the first of its names), or, for a file it could
    // not tell, by the mark that the structure's first unit starts with.
    struct Structure {
        std::string_view name;
        Walk walk;
        std::size_t markAt;
        std::string_view mark;
    };
    static constexpr Structure structures[] = {
        {"mov", boxes, 4, "ftyp"},     {"matroska", elements, 0, "\x1A\x45\xDF\xA3"},
        {"wav", chunks, 0, "RIFF"},    {"avi", chunks, 0, "RIFF"},
        {"aiff", chunks, 0, "FORM"},   {"wv", blocks, 0, "wvpk"},
        {"mp3", mpegStream, 0, "ID3"},
    };
    std::uint8_t first[8] = {};
    const bool marked = !format && file.read(0, first, std::min<Offset>(sizeof first, file.size));
    const std::string_view names = format ? format->name : "";
    const std::string_view name = names.substr(0, names.find(','));
    const auto structure =
        std::find_if(std::begin(structures), std::end(structures), [&](const Structure& known) {
            return format ? known.name == name
                          : marked && known.markAt + known.mark.size() <= sizeof first &&
                                startsWith(first + known.markAt, known.mark);
        });
    std::optional<Offset> end;
    if (structure != std::end(structures)) {
        end = structure->walk(file);
    } else if (opened) {
        end = indexedEnd(*opened);
    }
    return end && (*end > file.size || trailingTagIsCut(file, *end));
}

}  // namespace platform
