#pragma once

#include <atomic>
#include <mutex>

#include "platform/desktop/RunningApplication.h"

namespace platform::xdg {

// A running application of the X11 workspace. What names it is fixed when the workspace
// first sees it; its window icon and its end are set on the connection's thread and may be
// read from any.
class X11RunningApplication final : public RunningApplication {
public:
    struct Description {
        pid_t pid = 0;
        std::optional<std::string> bundleIdentifier = std::nullopt;
        std::optional<std::string> localizedName = std::nullopt;
        std::optional<std::filesystem::path> bundleURL = std::nullopt;
        // The icon of its desktop entry: a file, or the name of one the icon theme did not
        // find.
        std::optional<Image> entryIcon = std::nullopt;
        // The icon for when neither its entry nor its windows show one.
        std::optional<Image> fallbackIcon = std::nullopt;
        ActivationPolicy activationPolicy = ActivationPolicy::regular;
    };

    explicit X11RunningApplication(Description description)
        : description_(std::move(description)) {}

    pid_t processIdentifier() const override { return description_.pid; }
    std::optional<std::string> bundleIdentifier() const override {
        return description_.bundleIdentifier;
    }
    std::optional<std::string> localizedName() const override { return description_.localizedName; }
    std::optional<std::filesystem::path> bundleURL() const override {
        return description_.bundleURL;
    }
    // Its entry's icon file, else its windows' own icon, else the name its entry gives (which
    // the views may still find), else the fallback.
    std::optional<Image> icon() const override {
        if (hasEntryIconFile()) return description_.entryIcon;
        std::lock_guard lock{mutex_};
        if (windowIcon_) return windowIcon_;
        if (description_.entryIcon) return description_.entryIcon;
        return description_.fallbackIcon;
    }
    ActivationPolicy activationPolicy() const override { return description_.activationPolicy; }
    bool isTerminated() const override { return terminated_.load(); }

    // Whether its icon comes from its windows: its entry names no icon file the theme found.
    bool usesWindowIcon() const { return !hasEntryIconFile(); }
    bool hasWindowIcon() const {
        std::lock_guard lock{mutex_};
        return windowIcon_.has_value();
    }
    void setWindowIcon(std::optional<Image> icon) {
        std::lock_guard lock{mutex_};
        windowIcon_ = std::move(icon);
    }
    void markTerminated() { terminated_.store(true); }

private:
    bool hasEntryIconFile() const {
        return description_.entryIcon && description_.entryIcon->source == Image::Source::file;
    }

    const Description description_;
    mutable std::mutex mutex_;
    std::optional<Image> windowIcon_;
    std::atomic<bool> terminated_{false};
};

}  // namespace platform::xdg
