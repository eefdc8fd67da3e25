#pragma once

#include <filesystem>
#include <string>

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
    };

    Source source = Source::file;
    std::string name;

    static Image file(const std::filesystem::path& path) { return {Source::file, path.string()}; }
    static Image themeIcon(std::string name) { return {Source::themeIcon, std::move(name)}; }
    static Image symbol(std::string name) { return {Source::symbol, std::move(name)}; }
    static Image asset(std::string name) { return {Source::asset, std::move(name)}; }

    friend bool operator==(const Image&, const Image&) = default;
};

}  // namespace platform
