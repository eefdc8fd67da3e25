#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop/Image.h"

namespace platform {

// How an application takes part in the desktop: with windows and a place among the
// switchable applications, only with windows of its own on request, or not at all. A stored
// value outside the three named ones is carried unchanged.
enum class ActivationPolicy : std::int64_t {
    regular = 0,
    accessory = 1,
    prohibited = 2,
};

// One application process as the workspace lists it. Objects are shared: the workspace
// hands out the same object for the same process, so identity stands for the process and
// two objects are the same application exactly when they are the same object.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    virtual pid_t processIdentifier() const = 0;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    // The name the desktop shows for the application, in the user's language.
    virtual std::optional<std::string> localizedName() const = 0;
    // Where the application's bundle lies (on the X11 desktop: its desktop entry file).
    virtual std::optional<std::filesystem::path> bundleURL() const = 0;
    virtual std::optional<Image> icon() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual bool isTerminated() const = 0;
};

// A text naming the object, for when nothing better names an application: stable for the
// object's lifetime. "<RunningApplication pid=42>".
inline std::string describe(const RunningApplication& application) {
    return "<RunningApplication pid=" + std::to_string(application.processIdentifier()) + ">";
}

}  // namespace platform
