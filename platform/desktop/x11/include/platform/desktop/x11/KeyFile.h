#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The groups and entries of a key file, the format of XDG desktop entries and of
// mimeapps.list: "[Group]" headers, "Key=Value" lines (spaces around '=' allowed), "#"
// comments. The files come from anywhere, so reading is lenient and bounded: a line that
// is not valid UTF-8 or fits no form is skipped, a key or group seen again keeps its first
// value, and a file above maximumSize is refused unread.
class KeyFile {
public:
    static constexpr std::size_t maximumSize = 1024 * 1024;

    static KeyFile parse(std::string_view text);
    // Nothing when the file is missing, unreadable, not a regular file or too large.
    static std::optional<KeyFile> read(const std::filesystem::path& file);

    // The value of the key as written in the file (escapes not yet resolved), or null.
    const std::string* raw(std::string_view group, std::string_view key) const;
    bool hasGroup(std::string_view group) const;
    // The group's entries in file order.
    const std::vector<std::pair<std::string, std::string>>* entries(std::string_view group) const;

private:
    struct Group {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Group* find(std::string_view group) const;

    std::vector<Group> groups_;
};

// A string value with its escapes resolved: \s, \n, \t, \r and \\. Any other backslash is
// kept as it stands, so a malformed value loses nothing.
std::string unescapeKeyFileValue(std::string_view raw);
// The items of a list value: separated by ';' (an escaped "\;" belongs to the item), each
// unescaped, the empty item after a final ';' dropped.
std::vector<std::string> splitKeyFileList(std::string_view raw);
// The keys to try for a localized value, most specific first, for a locale such as
// "sr_RS.UTF-8@latin": Key[sr_RS@latin], Key[sr_RS], Key[sr@latin], Key[sr]. Empty for
// no locale and for "C" and "POSIX".
std::vector<std::string> localizedKeys(std::string_view key, std::string_view locale);

}  // namespace platform
