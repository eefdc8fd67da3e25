#include "platform/power/LogindPowerAssertions.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <memory>

namespace platform {

namespace {

struct BusClose {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// The inhibitor's descriptor, our own copy (the reply's copy goes with the reply), or -1.
int inhibit(std::chrono::microseconds timeout, const std::string& who, const std::string& why) {
    sd_bus* rawBus = nullptr;
    if (sd_bus_open_system(&rawBus) < 0) return -1;
    std::unique_ptr<sd_bus, BusClose> bus{rawBus};
    if (sd_bus_set_method_call_timeout(bus.get(), static_cast<std::uint64_t>(timeout.count())) <
        0) {
        return -1;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* rawReply = nullptr;
    int called = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "Inhibit", &error, &rawReply,
                                    "ssss", "idle", who.c_str(), why.c_str(), "block");
    sd_bus_error_free(&error);
    if (called < 0) return -1;
    std::unique_ptr<sd_bus_message, MessageUnref> reply{rawReply};
    int descriptor = -1;
    if (sd_bus_message_read(reply.get(), "h", &descriptor) < 0 || descriptor < 0) return -1;
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

LogindPowerAssertions::LogindPowerAssertions(std::chrono::microseconds callTimeout)
    : callTimeout_(callTimeout) {}

LogindPowerAssertions::~LogindPowerAssertions() {
    for (int descriptor : held_) close(descriptor);
}

std::optional<PowerAssertions::AssertionID> LogindPowerAssertions::create(const std::string& type,
                                                                          const std::string& name) {
    int descriptor = inhibit(callTimeout_, name, type);
    if (descriptor < 0) return std::nullopt;
    std::lock_guard guard{mutex_};
    held_.insert(descriptor);
    return static_cast<AssertionID>(descriptor);
}

bool LogindPowerAssertions::release(AssertionID assertion) {
    int descriptor = static_cast<int>(assertion);
    {
        std::lock_guard guard{mutex_};
        if (held_.erase(descriptor) == 0) return false;
    }
    // Linux frees the descriptor whatever close() reports, and with it the lock: the
    // assertion is gone, so a failure here must not leave it counted as held (its release
    // could never be retried, the descriptor no longer being ours).
    close(descriptor);
    return true;
}

}  // namespace platform
