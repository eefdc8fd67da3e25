#pragma once

// What a sync tool, a script or a slip of the hand may put in place of a preferences file while
// a program reads it, none of which reads as one. Each is renamed over the file, as a sync tool
// replaces a file; a directory, which cannot be renamed over a file, is swapped with it in one
// step.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace platform::testing {

struct UnreadableReplacement {
    std::string what;
    // Puts it in place of `file`; `beside` is a free name in the same directory.
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& beside)>
        place;
    // Whether only a user the permissions bind cannot read it: the superuser reads a file of
    // mode 000 (commandBoundByPermissions runs one where that matters).
    bool needsPermissions = false;
    // The name of the file a symbolic link put in place leads to, in the same directory; empty
    // for anything else.
    std::string linkTarget = {};
};

inline std::vector<UnreadableReplacement> unreadableReplacements() {
    const auto renameOver = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        std::filesystem::rename(from, to);
    };
    return {
        {"a directory",
         [](const auto& file, const auto& beside) {
             std::filesystem::create_directory(beside);
             if (renameat2(AT_FDCWD, beside.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) != 0) {
                 throw std::system_error(errno, std::generic_category(), "RENAME_EXCHANGE");
             }
         }},
        {"a FIFO",
         [=](const auto& file, const auto& beside) {
             if (mkfifo(beside.c_str(), 0600) != 0) {
                 throw std::system_error(errno, std::generic_category(), "mkfifo");
             }
             renameOver(beside, file);
         }},
        {"a file of mode 000",
         [=](const auto& file, const auto& beside) {
             std::filesystem::copy_file(file, beside);
             std::filesystem::permissions(beside, std::filesystem::perms::none);
             renameOver(beside, file);
         },
         true},
        {"a file of 200 MB",
         [=](const auto& file, const auto& beside) {
             writeFile(beside, "bplist00");
             std::filesystem::resize_file(beside, 200u << 20);  // sparse: it takes no disk
             renameOver(beside, file);
         }},
        {"a symbolic link to a text file",
         [=](const auto& file, const auto& beside) {
             const auto notes = file.parent_path() / "notes.txt";
             writeFile(notes, "not a property list\n");
             std::filesystem::create_symlink(notes, beside);
             renameOver(beside, file);
         },
         false, "notes.txt"},
        {"the file cut short",
         [=](const auto& file, const auto& beside) {
             const std::string whole = readFile(file);
             writeFile(beside, whole.substr(0, whole.size() - 8));
             renameOver(beside, file);
         }},
    };
}

// The words that run a command as a user the file permissions bind: none for a user; for the
// superuser, a user namespace of its own, where it is still the owner of its files but has no
// capabilities that pass over permissions. Nothing where the machine cannot make one.
inline std::optional<std::vector<std::string>> commandBoundByPermissions() {
    if (geteuid() != 0) return std::vector<std::string>{};
    std::vector<std::string> prefix{"/usr/bin/unshare", "--user", "--"};
    std::vector<std::string> probe = prefix;
    probe.push_back("/bin/true");
    if (runProcess(probe).exitCode != 0) return std::nullopt;
    return prefix;
}

}  // namespace platform::testing
