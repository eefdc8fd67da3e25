#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/values/Data.h"
#include "platform/system/NotificationCenter.h"
#include "platform/formats/PropertyList.h"

namespace platform {

class DirectoryWatcher;

// A defaults domain: named property-list values kept in one binary property-list file,
// <directory>/<name>.plist, and in memory.
//
// - Reads answer from memory. The file is read when the domain is made and again whenever it
//   changes from outside (another process, an editor, a sync tool); such a change posts
//   didChangeNotification from a background thread. A file deleted from outside empties the
//   domain: every setting reads its default. A file put in its place that cannot be read (as
//   below) leaves the values in memory as they were; one line says so, and the file is kept
//   aside before the next write, as one found at start is.
// - Every set or removal changes memory, writes the whole file atomically (a temporary file of
//   mode 0600 in the same directory, flushed, then renamed over the old one) and posts
//   didChangeNotification on the calling thread, after the domain's lock is released. If the
//   file cannot be written, one line is printed and the value stays in memory; the previous file
//   is left whole.
// - A file that cannot be read, is not a regular file (it is opened without blocking), is not a
//   property list holding a dictionary, or is larger than maximumFileSize (refused unread) reads
//   as an empty domain when the domain is made, and prints one line. A readable file with
//   entries whose values cannot be held reads without those entries alone, and prints one
//   line. Before the first write replaces such a file, it is renamed to <name>.plist.damaged
//   (or .damaged-2, -3, ... when earlier copies exist), so nothing is lost silently; the line
//   names the copy that will be made.
// - A setting whose reader cannot use its value (settingCannotBeRead) costs the same: one line,
//   and the file is kept aside before the next write replaces it. That write leaves the value
//   out (the copy holds it), so that later runs read the file without a word and keep nothing.
//   Copies are numbered on for as long as earlier ones exist: a write never stops for want of
//   a copy name.
// - A preferences file that is a symbolic link stays one: writes replace the file it leads to.
//   Temporary files left by a write that was killed are removed when the domain is made.
// - All operations may be called from any thread.
class UserDefaults {
public:
    static constexpr std::string_view didChangeNotification = "UserDefaultsDidChangeNotification";
    static constexpr std::size_t maximumFileSize = 4 * 1024 * 1024;

    // The domain `name` (a file name without ".plist": not empty, no '/', not "." or "..") in
    // `directory`, which is created (mode 0700) when missing. Notifications go to `center`,
    // which must outlive the domain.
    UserDefaults(std::filesystem::path directory, std::string name,
                 NotificationCenter& center = NotificationCenter::defaultCenter());
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process's domain: the one given to setStandard, or else, made on first use, the
    // domain named after the executable in configurationDirectory().
    static std::shared_ptr<UserDefaults> standard();
    // Sets the process's domain; call it before anything uses standard().
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    // $XDG_CONFIG_HOME when it is set to an absolute path, otherwise $HOME/.config, with the
    // home directory from the password database when HOME is not an absolute path.
    static std::filesystem::path configurationDirectory();

    std::optional<PropertyListValue> object(std::string_view key) const;
    // Stores the value under key; nothing removes the entry. A value the file cannot hold
    // (PropertyListError) is thrown and changes nothing. A write that fails for any other
    // reason prints one line and leaves the previous file whole; the value stays in memory.
    void set(std::string_view key, std::optional<PropertyListValue> value);
    void remove(std::string_view key) { set(key, std::nullopt); }
    PropertyListDictionary dictionaryRepresentation() const;
    // Told by a reader that the value stored under key is not what it reads (another type, or
    // data that does not decode), so that it reads a default instead: the file holding the value
    // is kept aside before a write replaces it, and one line says so; the file written then no
    // longer holds the value. Once per stored value; nothing happens when the key holds nothing.
    void settingCannotBeRead(std::string_view key);

    const std::string& name() const { return name_; }
    const std::filesystem::path& filePath() const { return path_; }

private:
    enum class FileState { missing, readable, damaged };
    struct FileContents {
        FileState state = FileState::missing;
        Data bytes;
        PropertyListDictionary values;
        // Entries of a readable file left out because their values cannot be held.
        std::size_t dropped = 0;
        std::string problem;
    };

    FileContents readFile() const;
    // Takes the contents of the file as the domain's: a file that is gone leaves it empty.
    void adopt(FileContents contents);
    // A file that cannot be read, found in place of the one read before: the values in memory
    // stay, and the file is kept aside before the next write.
    void keepValuesOver(const FileContents& contents);
    // Marks the file to be kept aside before the next write; answers the copy's name, as the
    // console shows it.
    std::string keepAsideBeforeWriting();
    // Keeps the file aside when it is due, and leaves the values kept with it out of memory;
    // false when it was due and could not be kept (the file must not be replaced then).
    bool keepDamagedFileAside();
    bool writeFile(const Data& bytes);
    void reloadFromOutside();
    void postChange() const;

    const std::filesystem::path directory_;
    const std::string name_;
    const std::filesystem::path path_;
    NotificationCenter& center_;

    mutable std::mutex mutex_;
    PropertyListDictionary values_;
    // The bytes last read from or written to the file, to tell our own writes from others'.
    Data fileBytes_;
    bool damaged_ = false;
    // The copy the console was told of, while one is due.
    std::filesystem::path promisedCopy_;
    // The values found unreadable by a reader, by key: each is kept aside once.
    std::map<std::string, PropertyListValue, std::less<>> unreadable_;

    // Last, so that it stops before the state it reads is destroyed.
    std::unique_ptr<DirectoryWatcher> watcher_;
};

}  // namespace platform
