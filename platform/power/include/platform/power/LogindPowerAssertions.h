#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/power/PowerAssertions.h"

namespace platform {

// Assertions as systemd-logind inhibitor locks: Inhibit("idle", name, type, "block") on
// org.freedesktop.login1.Manager over the system bus. The lock lasts while the descriptor
// that logind hands out stays open; releasing closes it.
//
// The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the standard one, looked up at
// every creation, so a bus or a logind that comes later is found by the next try. A call that
// gets no reply within the timeout fails, so a stalled bus never holds the caller for long.
class LogindPowerAssertions : public PowerAssertions {
public:
    explicit LogindPowerAssertions(std::chrono::microseconds callTimeout = std::chrono::seconds(2));
    // Closes the descriptors still held: their locks end with this object.
    ~LogindPowerAssertions() override;

    LogindPowerAssertions(const LogindPowerAssertions&) = delete;
    LogindPowerAssertions& operator=(const LogindPowerAssertions&) = delete;

    std::optional<AssertionID> create(const std::string& type, const std::string& name) override;
    // Only descriptors that this object handed out are closed.
    bool release(AssertionID assertion) override;

private:
    const std::chrono::microseconds callTimeout_;
    std::mutex mutex_;
    std::set<int> held_;
};

}  // namespace platform
