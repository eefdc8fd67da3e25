#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Handwell/Window.h"
#include "platform/desktop/Bundle.h"
#include "platform/desktop/Image.h"
#include "platform/desktop/RunningApplication.h"

// Small helpers the views share: how an application, a bundle and a window are named.
namespace quillary {

// The application's localized name, else its bundle identifier, else the last path component
// of its bundle location, else "Unknown".
std::string appDisplayName(const platform::RunningApplication& application);

// The images to show for the application, best first: its own icon when it has one, then the
// symbol "circle", then the application's "StatusBarIcon" asset. A view draws the first it can
// load.
std::vector<platform::Image> appIcon(const platform::RunningApplication& application);

// "CFBundleName" of the bundle's localized information, or when that dictionary or entry is
// missing, of its information dictionary; nothing unless the value is text.
std::optional<std::string> bundleName(const platform::Bundle& bundle);

// The identity of a window in lists: equal for two objects wrapping the same element.
std::int64_t windowID(const handwell::Application::Window& window);

// The last component of a location, as a file name: "/Applications/Zoo.app/" gives "Zoo.app".
std::string lastPathComponent(const std::filesystem::path& path);

}  // namespace quillary
