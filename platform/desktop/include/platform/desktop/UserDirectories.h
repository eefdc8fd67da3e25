#pragma once

#include <filesystem>

namespace platform {

// The user's own directories for application data.
class UserDirectories {
public:
    enum class Kind {
        library,             // the X11 desktop: $XDG_CONFIG_HOME
        applicationSupport,  // the X11 desktop: $XDG_DATA_HOME
    };

    virtual ~UserDirectories() = default;

    // The directory, made first when `create` is set and it is missing; throws a
    // platform::Error when it cannot be found or made.
    virtual std::filesystem::path url(Kind kind, bool create) const = 0;
};

}  // namespace platform
