#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The desktop's icon theme: which file shows the icon of a name. The desktop names
// applications' icons through it and the views draw theme icons (Image::Source::themeIcon)
// through it, so that one name is one icon wherever it is shown. Lookups may come from any
// thread.
class IconTheme {
public:
    virtual ~IconTheme() = default;

    // The file of the icon named `name` for `size` pixels, or nothing when the theme has none.
    virtual std::optional<std::filesystem::path> find(const std::string& name, int size) const = 0;
};

}  // namespace platform
