// Desktop entries and other key files from anywhere: parsing and every reading of an entry
// (values, lists, locales, the Exec line and the command lines made from it) never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/desktop/x11/DesktopEntry.h"
#include "platform/desktop/x11/KeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const platform::KeyFile file = platform::KeyFile::parse(text);
    if (const auto* entries = file.entries("Desktop Entry")) {
        for (const auto& [key, value] : *entries) {
            platform::splitKeyFileList(value);
            platform::unescapeKeyFileValue(value);
        }
    }
    const auto entry = platform::DesktopEntry::parse(text);
    if (!entry) return 0;
    entry->localeString("Name", "sr_RS.UTF-8@latin");
    entry->translation("Comment", "de");
    entry->strings("Categories");
    entry->boolean("NoDisplay");
    entry->execArguments();
    entry->program();
    entry->commandLines({"/tmp/a file", "/tmp/b"}, "/usr/share/applications/x.desktop", "de_DE");
    entry->commandLines({}, "/usr/share/applications/x.desktop", "");
    return 0;
}
