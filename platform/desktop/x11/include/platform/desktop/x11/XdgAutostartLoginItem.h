#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/values/Error.h"
#include "platform/desktop/Bundle.h"
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/x11/XdgEnvironment.h"

namespace platform {

// Launch at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<bundle
// identifier>.desktop, which starts the application's program directly (never through a
// shell). The entry is the only record:
// - status: enabled when the entry is there, names this program and is not marked hidden;
//   notRegistered otherwise; notFound when the desktop gives no place for it (no
//   configuration directory, or a bundle identifier that cannot name a file);
// - registerItem writes the entry whole or not at all (a temporary file in the same
//   directory, renamed over the old one), creating the directory when missing;
// - unregisterItem removes it (an entry already gone is no failure) and completes at once.
// Failures are thrown (or handed to the completion) as LoginItemError, naming the file and
// the system's reason. Main thread only.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // `autostartDirectory` empty means the desktop has none.
    XdgAutostartLoginItem(std::filesystem::path autostartDirectory, std::string bundleIdentifier,
                          std::string name, std::filesystem::path program);

    // For this process: the environment's autostart directory, the bundle's identifier and
    // "CFBundleName", and the program that the kernel started.
    static std::shared_ptr<XdgAutostartLoginItem> make(const XdgEnvironment& environment,
                                                       const Bundle& mainBundle,
                                                       const std::filesystem::path& program);

    Status status() const override;
    void registerItem() override;
    void unregisterItem(std::function<void(std::exception_ptr)> completion) override;

    // Where the entry lies; empty when there is no place for it.
    const std::filesystem::path& entryPath() const { return entryPath_; }
    // The entry's text.
    std::string entryText() const;

    // The Exec value that starts `program` with no arguments: the path in double quotes with
    // the desktop entry's escapes ('"', '`', '$' and '\' escaped by a backslash, '%' doubled),
    // then escaped as a key-file string. Throws LoginItemError for a path that is not
    // absolute, not UTF-8 or holds control characters.
    static std::string execValue(const std::filesystem::path& program);

private:
    std::filesystem::path directory_;
    std::filesystem::path entryPath_;
    std::string name_;
    std::filesystem::path program_;
};

class LoginItemError final : public Error {
public:
    explicit LoginItemError(std::string text) : text_(std::move(text)) {}
    std::string description() const override { return text_; }

private:
    std::string text_;
};

}  // namespace platform
