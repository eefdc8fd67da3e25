#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/x11/DesktopEntryCatalog.h"
#include "platform/desktop/x11/XdgEnvironment.h"

namespace platform {

// The mimeapps.list files that say which application opens what, most important first:
// for each of the config home, the config directories, the data home's and the data
// directories' "applications" directories, the current desktops' "<desktop>-mimeapps.list"
// and then "mimeapps.list"; last the older "defaults.list" of the applications
// directories.
std::vector<std::filesystem::path> mimeAppsFiles(const XdgEnvironment& environment);

// The desktop-file id of the application that opens the MIME type ("inode/directory"): the
// first installed application that a [Default Applications] entry names, going through the
// files in order; failing that, the first installed one that [Added Associations] name, and
// then the first whose entry lists the type in MimeType, leaving out those that
// [Removed Associations] name. Nothing when no application opens the type.
std::optional<std::string> defaultApplication(const XdgEnvironment& environment,
                                              DesktopEntryCatalog& catalog,
                                              const std::string& mimeType);

}  // namespace platform
