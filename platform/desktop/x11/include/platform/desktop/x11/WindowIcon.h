#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An icon's pixels as a window publishes them: rows from the top, each pixel 0xAARRGGBB
// with straight (not premultiplied) alpha.
struct IconPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;
};

// The icon to show from the items of a _NET_WM_ICON value (width, height, then width ×
// height pixels, for each size the window offers): the largest no wider or higher than
// `largest`, else the smallest. The value comes from another client: an icon whose size
// is zero or runs past the end of the value ends the list. Nothing when no icon is whole.
std::optional<IconPixels> chooseWindowIcon(const std::vector<std::uint32_t>& values,
                                           std::uint32_t largest = 256);

// The icon as PNG bytes (8-bit RGBA, not interlaced).
std::vector<std::uint8_t> encodePng(const IconPixels& icon);

// Window icons written as PNG files, so that they can be named like any other image: in a
// directory of their own (mode 0700) made on first use under the given parent, removed
// with everything in it when this object ends.
class IconFiles {
public:
    explicit IconFiles(std::filesystem::path parent) : parent_(std::move(parent)) {}
    ~IconFiles();
    IconFiles(const IconFiles&) = delete;
    IconFiles& operator=(const IconFiles&) = delete;

    // A new file for the icon, its name beginning with `stem`; nothing when it cannot be
    // written.
    std::optional<std::filesystem::path> write(const std::string& stem, const IconPixels& icon);
    // Removes a file that write() made.
    void remove(const std::filesystem::path& file);

private:
    std::filesystem::path parent_;
    std::filesystem::path directory_;
    std::uint64_t serial_ = 0;
};

}  // namespace platform
