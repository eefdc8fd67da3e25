#include "platform/base/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "DirectoryWatcher.h"
#include "platform/base/PropertyListSerialization.h"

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
    return std::filesystem::path(home != nullptr ? home : "/") / ".config";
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
        // Serialising first refuses a value the file cannot hold before anything changes.
        Data bytes = serializePropertyList(changed, PropertyListFormat::binary);
        values_ = std::move(changed);
        if (writeFile(bytes)) {
            fileBytes_ = std::move(bytes);
        }
    }
    postChange();
}

UserDefaults::FileContents UserDefaults::readFile() const {
    FileContents contents;
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            contents.state = FileState::damaged;
            contents.problem = systemError(errno);
        }
        return contents;
    }
    struct stat status {};
    contents.state = FileState::damaged;
    if (fstat(fd, &status) != 0) {
        contents.problem = systemError(errno);
    } else if (!S_ISREG(status.st_mode)) {
        contents.problem = "not a regular file";
    } else if (static_cast<std::uint64_t>(status.st_size) > maximumFileSize) {
        contents.problem = "larger than " + std::to_string(maximumFileSize) + " bytes";
    } else {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t total = 0;
        bool failed = false;
        while (total < bytes.size()) {
            const ssize_t count = read(fd, bytes.data() + total, bytes.size() - total);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                contents.problem = systemError(errno);
                failed = true;
                break;
            }
            if (count == 0) {
                break;
            }
            total += static_cast<std::size_t>(count);
        }
        if (!failed && total > maximumFileSize) {
            contents.problem = "larger than " + std::to_string(maximumFileSize) + " bytes";
        } else if (!failed) {
            bytes.resize(total);
            contents.bytes = Data(std::move(bytes));
            try {
                PropertyListValue root = parsePropertyList(contents.bytes);
                if (PropertyListDictionary* dictionary = root.dictionary()) {
                    contents.values = std::move(*dictionary);
                    contents.state = FileState::readable;
                } else {
                    contents.problem = "it does not hold a dictionary";
                }
            } catch (const PropertyListError& error) {
                contents.problem = error.message();
            }
        }
    }
    close(fd);
    return contents;
}

void UserDefaults::adopt(FileContents contents) {
    fileBytes_ = std::move(contents.bytes);
    damaged_ = contents.state == FileState::damaged;
    values_ = std::move(contents.values);
    if (damaged_) {
        printLine("Preferences file " + path_.string() + " cannot be read (" + contents.problem +
                  "); reading defaults instead. It will be kept as " + name_ +
                  ".plist.damaged.");
    }
}

bool UserDefaults::writeFile(const Data& bytes) {
    makeDirectories(directory_);
    if (damaged_) {
        const std::filesystem::path aside = directory_ / (name_ + ".plist.damaged");
        if (rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            printLine("Could not keep the damaged preferences file " + path_.string() +
                      " aside (" + systemError(errno) + "); the change is kept in memory only.");
            return false;
        }
        damaged_ = false;
    }
    std::string temporary = (directory_ / ("." + name_ + ".plist.XXXXXX")).string();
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
    if (!written || !closed || rename(temporary.c_str(), path_.c_str()) != 0) {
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
        adopt(std::move(contents));
    }
    postChange();
}

void UserDefaults::postChange() const { center_.post(didChangeNotification, this); }

}  // namespace platform
