#pragma once

#include "platform/desktop/UserDirectories.h"
#include "platform/desktop/x11/XdgEnvironment.h"

namespace platform {

// The user's directories on an XDG desktop: Library is $XDG_CONFIG_HOME, Application
// Support is $XDG_DATA_HOME. Directories it makes are private to the user (mode 0700), as
// the base directory rules ask. A directory that cannot be found (no home) or made throws
// NSError in the POSIX domain.
class XdgUserDirectories final : public UserDirectories {
public:
    explicit XdgUserDirectories(XdgEnvironment environment)
        : environment_(std::move(environment)) {}

    std::filesystem::path url(Kind kind, bool create) const override;

private:
    XdgEnvironment environment_;
};

}  // namespace platform
