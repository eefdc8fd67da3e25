/*
 * Keeps a login item as an XDG autostart desktop entry in the configuration directory's
 * "autostart" folder, named after the bundle identifier. make works out the directory and display
 * name, and the constructor fixes the entry path, which stays empty when either part is unusable.
 * registerItem writes the entry through a temporary file and a rename, status reads it back and
 * compares its command with the program path, and unregisterItem deletes it. An empty entry path
 * makes status report notFound, registerItem throw and unregisterItem do nothing.
 */
#include "platform/desktop/x11/XdgAutostartLoginItem.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/values/Utf8.h"
#include "platform/desktop/x11/DesktopEntry.h"

namespace platform {
namespace {

// A name that stands for one file in the directory.
bool isFileName(const std::string& name) {
    // Refusing "." and "..", slashes and NULs means the identifier plus ".desktop" always names a
    // file directly inside the directory.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A string value of a key file: backslashes and control characters escaped, a leading space
// kept.
std::string keyFileString(std::string_view text) {
    // A space is escaped as "\s" only at index 0, where reading would trim it; for example " a\b"
    // becomes "\sa\\b".
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case ' ':
                escaped += i == 0 ? "\\s" : " ";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Always throws a LoginItemError reading "<what> <path>: <message>", where error is an errno
// value.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw LoginItemError(what + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path autostartDirectory,
                                             std::string bundleIdentifier, std::string name,
                                             std::filesystem::path program)
    : directory_(std::move(autostartDirectory)),
      name_(std::move(name)),
      program_(std::move(program)) {
    // status and registerItem test the entry path for emptiness, so it is left empty unless both
    // the directory and the identifier are usable.
    if (!directory_.empty() && isFileName(bundleIdentifier)) {
        entryPath_ = directory_ / (bundleIdentifier + ".desktop");
    }
}

std::shared_ptr<XdgAutostartLoginItem> XdgAutostartLoginItem::make(
    const XdgEnvironment& environment, const Bundle& mainBundle,
    const std::filesystem::path& program) {
    // This default stands when the info dictionary has no string CFBundleName.
    std::string name = "Quillary";
    if (mainBundle.infoDictionary) {
        if (const PropertyListValue* value = mainBundle.infoDictionary->find("CFBundleName")) {
            if (const std::string* text = value->string()) name = *text;
        }
    }
    std::filesystem::path directory;
    // With no configuration home the directory stays empty, and the constructor then leaves the
    // entry path empty.
    if (!environment.configHome.empty()) directory = environment.configHome / "autostart";
    return std::make_shared<XdgAutostartLoginItem>(
        std::move(directory), mainBundle.bundleIdentifier.value_or(""), std::move(name), program);
}

// Quotes the whole path, backslash-escapes ", `, $ and \, and doubles %, then escapes the result
// again as a key-file string. For example, /opt/a$b becomes "/opt/a\$b", which is written as
// "/opt/a\\$b".
std::string XdgAutostartLoginItem::execValue(const std::filesystem::path& program) {
    const std::string path = program.string();
    if (!program.is_absolute()) throw LoginItemError("not an absolute program path: " + path);
    if (!isValidUtf8(path)) throw LoginItemError("the program's path is not UTF-8");
    std::string quoted = "\"";
    for (const char c : path) {
        // Control bytes and DEL are refused outright, since neither escaping layer can carry them.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            throw LoginItemError("the program's path holds control characters");
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return keyFileString(quoted);
}

std::string XdgAutostartLoginItem::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           keyFileString(name_) + "\nExec=" + execValue(program_) + "\n";
}

LoginItem::Status XdgAutostartLoginItem::status() const {
    if (entryPath_.empty()) return Status::notFound;
    // An absent or unreadable entry, one that is no application, or a hidden one reads as
    // notRegistered, not as an error.
    const std::optional<DesktopEntry> entry = DesktopEntry::read(entryPath_);
    if (!entry || !entry->isApplication() || entry->isHidden()) return Status::notRegistered;
    const std::vector<std::vector<std::string>> commands =
        entry->commandLines({}, entryPath_, "");
    // The item is enabled only when the Exec line parses back to exactly one command whose sole
    // word is the program path. An entry for another path, or one with added arguments, reads as
    // notRegistered.
    if (commands.size() != 1 || commands[0] != std::vector<std::string>{program_.string()}) {
        return Status::notRegistered;
    }
    return Status::enabled;
}

void XdgAutostartLoginItem::registerItem() {
    if (entryPath_.empty()) {
        throw LoginItemError("no autostart directory: the desktop's configuration directory is "
                             "unknown, or the bundle has no usable identifier");
    }
    // The text is built first, so a bad program path throws before anything on disk changes.
    const std::string text = entryText();
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) fail("cannot make", directory_, error.value());

    // The temporary file is a dot file in the same directory, so the rename replaces the entry in
    // one step and readers see either the old entry or the new one. mkostemp replaces the XXXXXX.
    std::string temporary =
        (directory_ / ("." + entryPath_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot write in", directory_, errno);
    // abandon closes the descriptor, removes the temporary file and throws; it never returns, so a
    // failed write never advances the loop.
    auto abandon = [&](int number) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail("cannot write", entryPath_, number);
    };
    // The loop retries short writes, and a write interrupted by EINTR is tried again.
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // mkostemp creates the file with mode 0600, so it is widened to 0644. fsync runs before the
    // rename, so the renamed entry holds its contents.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) abandon(errno);
    // A failed close is handled apart from abandon because the descriptor is already released and
    // must not be closed twice.
    if (::close(fd) != 0) {
        const int number = errno;
        ::unlink(temporary.c_str());
        fail("cannot write", entryPath_, number);
    }
    if (::rename(temporary.c_str(), entryPath_.c_str()) != 0) {
        const int number = errno;
        ::unlink(temporary.c_str());
        fail("cannot write", entryPath_, number);
    }
}

void XdgAutostartLoginItem::unregisterItem(std::function<void(std::exception_ptr)> completion) {
    std::exception_ptr failure;
    // ENOENT counts as success, since an absent entry leaves nothing to remove. The completion is
    // always called once, before returning, with null on success.
    if (!entryPath_.empty() && ::unlink(entryPath_.c_str()) != 0 && errno != ENOENT) {
        failure = std::make_exception_ptr(LoginItemError(
            "cannot remove " + entryPath_.string() + ": " + std::strerror(errno)));
    }
    completion(failure);
}

}  // namespace platform
