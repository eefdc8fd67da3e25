#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/power/PowerAssertions.h"

namespace platform {

// Assertions in memory, for tests: records every call and fails on demand.
class FakePowerAssertions : public PowerAssertions {
public:
    struct Creation {
        std::string type;
        std::string name;
        bool succeeded;
        friend bool operator==(const Creation&, const Creation&) = default;
    };

    std::optional<AssertionID> create(const std::string& type, const std::string& name) override;
    bool release(AssertionID assertion) override;

    // While set, creations (releases) fail and change nothing.
    void setCreationFails(bool fails);
    void setReleaseFails(bool fails);

    std::vector<Creation> creations() const;
    // Release attempts, failed ones included.
    int releaseAttempts() const;
    std::set<AssertionID> held() const;

private:
    mutable std::mutex mutex_;
    bool creationFails_ = false;
    bool releaseFails_ = false;
    AssertionID next_ = 1;
    std::vector<Creation> creations_;
    int releaseAttempts_ = 0;
    std::set<AssertionID> held_;
};

}  // namespace platform
