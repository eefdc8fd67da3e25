#include "platform/desktop/x11/WindowIcon.h"

#include <zlib.h>


namespace platform {

std::optional<IconPixels> chooseWindowIcon(const std::vector<std::uint32_t>& values,
                                           std::uint32_t largest) {
    struct Candidate {
        std::size_t offset;
        std::uint32_t width;
        std::uint32_t height;
    };
    std::optional<Candidate> best;
    auto fits = [&](const Candidate& c) { return c.width <= largest && c.height <= largest; };
    auto area = [](const Candidate& c) { return std::uint64_t{c.width} * c.height; };
    std::size_t offset = 0;
    while (offset + 2 <= values.size()) {
        Candidate candidate{offset + 2, values[offset], values[offset + 1]};
        // In 64 bits: two 32-bit sides cannot overflow it.
        std::uint64_t pixels = area(candidate);
        if (pixels == 0 || pixels > values.size() - candidate.offset) break;
        if (!best) {
            best = candidate;
        } else if (fits(candidate)) {
            if (!fits(*best) || area(candidate) > area(*best)) best = candidate;
        } else if (!fits(*best) && area(candidate) < area(*best)) {
            best = candidate;
        }
        offset = candidate.offset + static_cast<std::size_t>(pixels);
    }
    if (!best) return std::nullopt;
    auto begin = values.begin() + static_cast<std::ptrdiff_t>(best->offset);
    return IconPixels{
        best->width, best->height,
        std::vector<std::uint32_t>(begin, begin + static_cast<std::ptrdiff_t>(area(*best)))};
}

namespace {

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendChunk(std::vector<std::uint8_t>& png, const char (&type)[5],
                 const std::vector<std::uint8_t>& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, png.data() + start, static_cast<uInt>(png.size() - start));
    appendBigEndian(png, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encodePng(const IconPixels& icon) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> header;
    appendBigEndian(header, icon.width);
    appendBigEndian(header, icon.height);
    // 8 bits per sample, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(png, "IHDR", header);

    // Each row starts with its filter type, 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t{icon.height} * (std::size_t{icon.width} * 4 + 1));
    for (std::uint32_t y = 0; y < icon.height; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < icon.width; ++x) {
            std::uint32_t pixel = icon.argb[std::size_t{y} * icon.width + x];
            raw.insert(
                raw.end(),
                {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                 static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 24)});
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> compressed(size);
    if (compress2(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK) {
        return {};
    }
    compressed.resize(size);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace platform
