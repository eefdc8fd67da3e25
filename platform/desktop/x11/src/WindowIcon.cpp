#include "platform/desktop/x11/WindowIcon.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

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

IconFiles::~IconFiles() {
    if (directory_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::optional<std::filesystem::path> IconFiles::write(const std::string& stem,
                                                      const IconPixels& icon) {
    if (directory_.empty()) {
        std::string pattern = (parent_ / "window-icons-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return std::nullopt;
        directory_ = pattern;
    }
    std::vector<std::uint8_t> bytes = encodePng(icon);
    if (bytes.empty()) return std::nullopt;
    std::filesystem::path file = directory_ / (stem + "-" + std::to_string(++serial_) + ".png");
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::nullopt;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(descriptor);
    if (written < bytes.size()) {
        ::unlink(file.c_str());
        return std::nullopt;
    }
    return file;
}

void IconFiles::remove(const std::filesystem::path& file) {
    if (directory_.empty() || file.parent_path() != directory_) return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace platform
