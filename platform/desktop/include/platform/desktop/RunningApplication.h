#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// How an application takes part in the desktop: with windows and a place among the
// switchable applications, only with windows of its own on request, or not at all.
enum class ActivationPolicy : std::int64_t {
    regular = 0,
    accessory = 1,
    prohibited = 2,
};

// One application process as the workspace lists it. Objects are shared: the workspace
// hands out the same object for the same process, so identity stands for the process.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    virtual pid_t processIdentifier() const = 0;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual bool isTerminated() const = 0;
};

}  // namespace platform
