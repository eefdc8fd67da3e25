#include "platform/system/UserDefaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "DirectoryWatcher.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/system/RegularFile.h"

namespace platform {

namespace {

void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string systemError(int error) { return std::strerror(error); }

void validateName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        throw std::invalid_argument("A defaults domain name must be a plain file name.");
    }
}

// Creates the missing directories of the path, each with mode 0700.
bool makeDirectories(const std::filesystem::path& directory) {
    std::filesystem::path partial;
    for (const auto& component : directory) {
        partial /= component;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool writeAll(int fd, const Data& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// The file a write replaces: the path itself, or the file its symbolic links lead to, so that a
// linked preferences file stays a link.
std::filesystem::path writeTarget(std::filesystem::path path) {
    for (int hop = 0; hop < 16; ++hop) {
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) {
            return path;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// The prefix of the temporary files a write makes beside its target, distinct enough that no
// file of the user's is taken for one.
std::string temporaryPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".saving-";
}

// A write killed between making its temporary file and renaming it leaves the file behind;
// such leftovers of ours (the prefix and six characters of mkostemp) are removed.
void removeLeftoverTemporaries(const std::filesystem::path& target) {
    const std::string prefix = temporaryPrefix(target);
    DIR* directory = opendir(target.parent_path().c_str());
    if (directory == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
            entry->d_type == DT_REG) {
            unlinkat(dirfd(directory), name.c_str(), 0);
        }
    }
    closedir(directory);
}

// The name of the copy-th copy of a damaged file: <file>.damaged, then .damaged-2, -3, ...
std::filesystem::path asideName(const std::filesystem::path& target, int copy) {
    std::filesystem::path aside = target;
    aside += copy == 1 ? ".damaged" : ".damaged-" + std::to_string(copy);
    return aside;
}

// The name the next copy takes: the first that no earlier copy has. Copies are numbered on
// for as long as the directory holds earlier ones (a directory holds finitely many), so a write
// never waits for a copy name.
std::filesystem::path nextAside(const std::filesystem::path& target) {
    for (int copy = 1;; ++copy) {
        std::filesystem::path aside = asideName(target, copy);
        struct stat status {};
        // A name that cannot be looked at is no earlier copy's; the copy then says why not.
        if (lstat(aside.c_str(), &status) != 0) return aside;
    }
}

// Moves the damaged file aside under a name no earlier copy has, so every damaged copy is kept;
// `keptAs` is that name, or empty when there was no file to keep.
bool keepAside(const std::filesystem::path& target, std::filesystem::path& keptAs) {
    keptAs.clear();
    for (int copy = 1;; ++copy) {
        std::filesystem::path aside = asideName(target, copy);
        if (renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            keptAs = std::move(aside);
            return true;
        }
        if (errno != EEXIST) {
            return errno == ENOENT;
        }
    }
}

// A copy as the console names it: by its file name beside the preferences file, in full
// where a symbolic link puts it elsewhere.
std::string shownName(const std::filesystem::path& copy, const std::filesystem::path& file) {
    return copy.parent_path() == file.parent_path() ? copy.filename().string() : copy.string();
}

// The process's domain, set once by the program (or a test) or made on first use. Global
// because the platform has exactly one standard domain per process.
std::mutex standardMutex;
std::shared_ptr<UserDefaults> standardDomain;

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path directory, std::string name,
                           NotificationCenter& center)
    : directory_(std::move(directory)),
      name_((validateName(name), std::move(name))),
      path_(directory_ / (name_ + ".plist")),
      center_(center) {
    makeDirectories(directory_);
    removeLeftoverTemporaries(writeTarget(path_));
    {
        std::lock_guard lock(mutex_);
        adopt(readFile());
    }
    watcher_ = std::make_unique<DirectoryWatcher>(directory_, path_.filename().string(),
                                                  [this] { reloadFromOutside(); });
}

UserDefaults::~UserDefaults() { watcher_.reset(); }

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    if (!standardDomain) {
        standardDomain =
            std::make_shared<UserDefaults>(configurationDirectory(), program_invocation_short_name);
    }
    return standardDomain;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex);
    standardDomain = std::move(defaults);
}

std::filesystem::path UserDefaults::configurationDirectory() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    if (configured != nullptr && configured[0] == '/') {
        return configured;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".config";
    }
    // Without a usable HOME the password database knows the user's home directory.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir) / ".config";
    }
    return std::filesystem::path("/") / ".config";
}

std::optional<PropertyListValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const PropertyListValue* value = values_.find(key)) {
        return *value;
    }
    return std::nullopt;
}

PropertyListDictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void UserDefaults::set(std::string_view key, std::optional<PropertyListValue> value) {
    {
        std::lock_guard lock(mutex_);
        PropertyListDictionary changed = values_;
        if (value) {
            changed.set(std::string(key), std::move(*value));
        } else {
            changed.remove(key);
        }
        if (value) {
            // A value the file cannot hold is refused before anything changes.
            serializePropertyList(*changed.find(key), PropertyListFormat::binary);
        }
        values_ = std::move(changed);
        // Every value read from a file can be written again, so this cannot fail; if it ever
        // did, the change stays in memory and the file as it was.
        try {
            if (keepDamagedFileAside()) {
                Data bytes = serializePropertyList(values_, PropertyListFormat::binary);
                if (writeFile(bytes)) {
                    fileBytes_ = std::move(bytes);
                }
            }
        } catch (const PropertyListError& error) {
            printLine("Could not save preferences file " + path_.string() + ": " +
                      error.message());
        }
    }
    postChange();
}

UserDefaults::FileContents UserDefaults::readFile() const {
    FileContents contents;
    RegularFileContents file = readRegularFile(path_, maximumFileSize);
    if (file.state == RegularFileContents::State::missing) {
        return contents;
    }
    contents.state = FileState::damaged;
    contents.problem = std::move(file.problem);
    if (file.state == RegularFileContents::State::read) {
        contents.bytes = std::move(file.bytes);
        try {
            contents.values = parsePropertyListDictionary(contents.bytes, &contents.dropped);
            contents.state = FileState::readable;
        } catch (const PropertyListError& error) {
            contents.problem = error.message();
        }
    }
    return contents;
}

void UserDefaults::adopt(FileContents contents) {
    fileBytes_ = std::move(contents.bytes);
    damaged_ = false;
    values_ = std::move(contents.values);
    // Another file: what its readers cannot read is told of, and kept, anew.
    unreadable_.clear();
    if (contents.state == FileState::damaged) {
        printLine("Preferences file " + path_.string() + " cannot be read (" + contents.problem +
                  "); reading defaults instead. It will be kept as " + keepAsideBeforeWriting() +
                  ".");
    } else if (contents.dropped > 0) {
        printLine("Preferences file " + path_.string() + " holds " +
                  std::to_string(contents.dropped) +
                  " setting(s) that cannot be read; they are left out, the others are read. "
                  "The file will be kept as " + keepAsideBeforeWriting() + ".");
    }
}

void UserDefaults::settingCannotBeRead(std::string_view key) {
    std::lock_guard lock(mutex_);
    const PropertyListValue* value = values_.find(key);
    if (value == nullptr) return;
    // Readers ask at every use: each value is told of and kept once.
    if (const auto known = unreadable_.find(key);
        known != unreadable_.end() && known->second == *value) {
        return;
    }
    unreadable_.insert_or_assign(std::string(key), *value);
    printLine("Preferences file " + path_.string() + ": the setting \"" + std::string(key) +
              "\" cannot be read and counts as unset. The file will be kept as " +
              keepAsideBeforeWriting() + " before it is written again.");
}

std::string UserDefaults::keepAsideBeforeWriting() {
    if (!damaged_) {
        damaged_ = true;
        promisedCopy_ = nextAside(writeTarget(path_));
    }
    return shownName(promisedCopy_, path_);
}

bool UserDefaults::keepDamagedFileAside() {
    if (!damaged_) return true;
    std::filesystem::path keptAs;
    if (!keepAside(writeTarget(path_), keptAs)) {
        printLine("Could not keep the damaged preferences file " + path_.string() + " aside (" +
                  systemError(errno) + "); the change is kept in memory only.");
        return false;
    }
    // A copy made meanwhile by someone else took the name the console was told.
    if (!keptAs.empty() && keptAs != promisedCopy_) {
        printLine("Preferences file " + path_.string() + " was kept as " +
                  shownName(keptAs, path_) + ".");
    }
    damaged_ = false;
    // The values no reader could use are in the copy now. Written back, they would be found
    // and kept aside again by every later run; left out, their readers read what they read
    // for them already, their defaults.
    for (const auto& [key, value] : unreadable_) {
        if (const PropertyListValue* held = values_.find(key); held && *held == value) {
            values_.remove(key);
        }
    }
    return true;
}

bool UserDefaults::writeFile(const Data& bytes) {
    makeDirectories(directory_);
    const std::filesystem::path target = writeTarget(path_);
    std::string temporary = (target.parent_path() / (temporaryPrefix(target) + "XXXXXX")).string();
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        printLine("Could not save preferences file " + path_.string() + ": " +
                  systemError(errno));
        return false;
    }
    const bool written = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, bytes) &&
                         fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = !written ? writeError : errno;
        unlink(temporary.c_str());
        printLine("Could not save preferences file " + path_.string() + ": " + systemError(error));
        return false;
    }
    return true;
}

void UserDefaults::reloadFromOutside() {
    {
        std::lock_guard lock(mutex_);
        FileContents contents = readFile();
        if (contents.state == FileState::readable && contents.bytes == fileBytes_) {
            return;  // our own write, seen again
        }
        if (contents.state == FileState::missing && fileBytes_.empty() && values_.empty()) {
            return;
        }
        if (contents.state == FileState::damaged) {
            keepValuesOver(contents);
        } else {
            adopt(std::move(contents));
        }
    }
    postChange();
}

void UserDefaults::keepValuesOver(const FileContents& contents) {
    // What is on disk now is neither what was read nor what was written: the same file put
    // back is read again.
    fileBytes_ = Data();
    // The values a reader could not use were to be kept with the file that held them, which is
    // gone: they are written back with the others, and told of anew.
    unreadable_.clear();
    printLine("Preferences file " + path_.string() + " cannot be read (" + contents.problem +
              "); the settings in use stay. It will be kept as " + keepAsideBeforeWriting() +
              " before it is written again.");
}

void UserDefaults::postChange() const { center_.post(didChangeNotification, this); }

}  // namespace platform
