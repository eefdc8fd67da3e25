#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/values/ArgbImage.h"

namespace platform {

// Where an image comes from, not its pixels: the views resolve it when they draw. The desktop
// names application icons by file or by theme icon name; symbols and the application's own
// assets are looked up by name.
struct Image {
    enum class Source {
        file,       // an image file at `name`
        themeIcon,  // an icon of the desktop's icon theme
        symbol,     // a symbol image of the toolkit, such as "circle"
        asset,      // an image shipped in the application's own resources
        pixels,     // pixels held in memory (`pixels`), such as a window's icon
    };

    Source source = Source::file;
    std::string name;
    // The pixels of an image held in memory, shared by its copies (and by what the views
    // make of them) and never changed; compared by identity.
    std::shared_ptr<const ArgbImage> pixels;

    static Image file(const std::filesystem::path& path) {
        return {Source::file, path.string(), nullptr};
    }
    static Image themeIcon(std::string name) { return {Source::themeIcon, std::move(name), nullptr}; }
    static Image symbol(std::string name) { return {Source::symbol, std::move(name), nullptr}; }
    static Image asset(std::string name) { return {Source::asset, std::move(name), nullptr}; }
    static Image ofPixels(ArgbImage image) {
        return {Source::pixels, {}, std::make_shared<const ArgbImage>(std::move(image))};
    }

    friend bool operator==(const Image&, const Image&) = default;
};

}  // namespace platform
