#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "Corvalo/MutexLock.h"
#include "platform/values/UUID.h"
#include "platform/power/PowerAssertions.h"

namespace corvalo {

// Keeps sleep away while it lives. Releasing it, or dropping the last reference to it, gives
// up its share; doing both, or releasing twice, changes nothing more.
class SleepStopperToken {
public:
    virtual ~SleepStopperToken() = default;
    virtual void release() = 0;
};

// Counted tokens over one power assertion: the first live token makes the system hold the
// assertion, the last one to go releases it. A creation or release the system refuses is not
// reported; the state stays as it was and the next change of the tokens tries again.
//
// Tokens may be made, released and dropped on any thread. The tokens and the assertion change
// together under one lock, which is also held during the system's calls (their own timeout
// bounds them).
class SleepStopperState : public std::enable_shared_from_this<SleepStopperState> {
public:
    static std::shared_ptr<SleepStopperState> make(
        std::shared_ptr<platform::PowerAssertions> assertions);
    // Gives up an assertion still held (its tokens are all gone, and its release failed).
    ~SleepStopperState();

    std::shared_ptr<SleepStopperToken> preventSleep();
    // Whether the assertion is held; may be read at any time.
    bool isPreventingSleep() const { return isPreventingSleep_.load(); }

private:
    class Token;
    struct Entry {
        platform::UUID id;
        // Never made strong while the lock is held: the last reference would then be dropped
        // under the lock, and the token's destruction takes the lock.
        std::weak_ptr<Token> token;
    };
    struct Key {};

public:
    SleepStopperState(Key, std::shared_ptr<platform::PowerAssertions> assertions);

private:
    void release(const platform::UUID& id);
    void tokenDestroyed();
    // After every change of the list; `lock_` held.
    void listDidChange();
    void updateAssertion();

    const std::shared_ptr<platform::PowerAssertions> assertions_;
    MutexLock lock_;
    std::vector<Entry> tokens_;
    std::atomic<bool> isPreventingSleep_{false};
    platform::PowerAssertions::AssertionID assertion_ = 0;
};

// The process-wide sleep stopper, over systemd-logind on the system bus.
struct SleepStopper {
    static std::shared_ptr<SleepStopperToken> preventSleep();
    static bool isPreventingSleep();

    static constexpr const char* assertionType = "NoDisplaySleepAssertion";
    static constexpr const char* assertionName = "Prevent Sleep";
};

}  // namespace corvalo
