#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/x11/KeyFile.h"

namespace platform {

// The [Desktop Entry] group of an XDG desktop entry file: what the desktop knows of an
// installed application. Its Exec line is only ever turned into an argument vector for a
// program started directly, never into a text for a shell.
class DesktopEntry {
public:
    static std::optional<DesktopEntry> fromKeyFile(const KeyFile& file);
    static std::optional<DesktopEntry> parse(std::string_view text);
    // Nothing when the file cannot be read (KeyFile::read) or has no [Desktop Entry] group.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file);

    // A string value with its escapes resolved.
    std::optional<std::string> string(std::string_view key) const;
    // The value for the locale (see localizedKeys), else the unlocalized one.
    std::optional<std::string> localeString(std::string_view key, std::string_view locale) const;
    // The translation for the locale only; nothing when the entry has none.
    std::optional<std::string> translation(std::string_view key, std::string_view locale) const;
    // "true" or "false"; any other text counts as no value.
    std::optional<bool> boolean(std::string_view key) const;
    std::vector<std::string> strings(std::string_view key) const;

    std::string type() const { return string("Type").value_or(""); }
    bool isApplication() const { return type() == "Application"; }
    // Hidden=true: the entry has been deleted, and hides entries of the same id below it.
    bool isHidden() const { return boolean("Hidden").value_or(false); }
    bool noDisplay() const { return boolean("NoDisplay").value_or(false); }

    // The Exec line split into its arguments, quotes resolved and field codes left in
    // place; nothing when there is no Exec line or it is malformed (an open quote, no
    // program).
    std::optional<std::vector<std::string>> execArguments() const;
    // The name of the program Exec starts: its first argument, past an "env" and the
    // variable assignments that follow it.
    std::optional<std::string> program() const;
    // The argument vectors that open the files with the application: one vector when the
    // line takes a list of files (%F, %U) or none; one per file when it takes a single
    // file (%f, %u). The field codes are filled in: files as absolute paths or file URIs,
    // %i with the icon, %c with the name, %k with the entry's own file, %% as '%'; the
    // obsolete and unknown codes are dropped. Empty when Exec is missing or malformed.
    std::vector<std::vector<std::string>> commandLines(
        const std::vector<std::filesystem::path>& files, const std::filesystem::path& entryFile,
        std::string_view locale) const;

private:
    explicit DesktopEntry(KeyFile file) : file_(std::move(file)) {}
    const std::string* raw(std::string_view key) const;

    KeyFile file_;
};

// The file URI of an absolute path: "file://" and the path with every byte outside the
// unreserved characters and '/' percent-encoded.
std::string fileURI(const std::filesystem::path& path);

}  // namespace platform
