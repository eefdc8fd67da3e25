#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Keeps the display, and with it the machine, from going to sleep while an assertion is
// held. Implementations decide how; callers serialise their calls.
class PowerAssertions {
public:
    using AssertionID = std::uint32_t;

    virtual ~PowerAssertions() = default;

    // Takes a new assertion: `type` says what it holds back, `name` who asks. Nothing when the
    // system refuses or cannot be asked.
    virtual std::optional<AssertionID> create(const std::string& type, const std::string& name) = 0;
    // Gives an assertion up; false when the system refuses, and the assertion is then still
    // held.
    virtual bool release(AssertionID assertion) = 0;
};

}  // namespace platform
