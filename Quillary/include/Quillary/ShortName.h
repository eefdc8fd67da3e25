#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/Bundle.h"

namespace quillary {

// The name an application goes by in running text, from the name its desktop entry gives it
// and the file name of the program it runs: the words of the name that spell the program (in
// any case, standing apart from other letters and digits), so that "File Manager PCManFM",
// "Thunar File Manager" and "Thunar-Dateiverwaltung" are "PCManFM", "Thunar" and "Thunar" in
// every language; the whole name where it does not spell the program ("Files", which runs
// nautilus).
std::string shortName(std::string_view name, std::string_view program);

// The bundle's name (bundleName) made short by its program ("CFBundleExecutable"); nothing
// when the bundle has no name.
std::optional<std::string> shortBundleName(const platform::Bundle& bundle);

}  // namespace quillary
