#include "Corvalo/SleepStopper.h"

#include <algorithm>

#include "platform/power/LogindPowerAssertions.h"

namespace corvalo {

class SleepStopperState::Token final : public SleepStopperToken {
public:
    Token(std::shared_ptr<SleepStopperState> owner, platform::UUID id)
        : id(id), owner_(std::move(owner)) {}
    ~Token() override { owner_->tokenDestroyed(); }

    void release() override { owner_->release(id); }

    const platform::UUID id;

private:
    const std::shared_ptr<SleepStopperState> owner_;
};

std::shared_ptr<SleepStopperState> SleepStopperState::make(
    std::shared_ptr<platform::PowerAssertions> assertions) {
    return std::make_shared<SleepStopperState>(Key{}, std::move(assertions));
}

SleepStopperState::SleepStopperState(Key, std::shared_ptr<platform::PowerAssertions> assertions)
    : assertions_(std::move(assertions)) {}

SleepStopperState::~SleepStopperState() {
    if (isPreventingSleep_) assertions_->release(assertion_);
}

std::shared_ptr<SleepStopperToken> SleepStopperState::preventSleep() {
    auto token = std::make_shared<Token>(shared_from_this(), platform::UUID{});
    lock_.withLock([&] {
        tokens_.push_back({token->id, token});
        listDidChange();
    });
    return token;
}

void SleepStopperState::release(const platform::UUID& id) {
    lock_.withLock([&] {
        std::erase_if(tokens_, [&](const Entry& entry) { return entry.id == id; });
        listDidChange();
    });
}

void SleepStopperState::tokenDestroyed() {
    lock_.withLock([&] {
        std::erase_if(tokens_, [](const Entry& entry) { return entry.token.expired(); });
        listDidChange();
    });
}

void SleepStopperState::listDidChange() {
    // Entries of tokens destroyed meanwhile go first; their destruction is waiting for the
    // lock and will find nothing left to remove.
    std::erase_if(tokens_, [](const Entry& entry) { return entry.token.expired(); });
    updateAssertion();
}

void SleepStopperState::updateAssertion() {
    if (tokens_.empty() && isPreventingSleep_) {
        if (assertions_->release(assertion_)) isPreventingSleep_ = false;
    } else if (!tokens_.empty() && !isPreventingSleep_) {
        if (auto created =
                assertions_->create(SleepStopper::assertionType, SleepStopper::assertionName)) {
            assertion_ = *created;
            isPreventingSleep_ = true;
        }
    }
}

namespace {

// Made on first use and kept for the whole process: tokens anywhere may still refer to it.
SleepStopperState& processStopper() {
    static const std::shared_ptr<SleepStopperState> state =
        SleepStopperState::make(std::make_shared<platform::LogindPowerAssertions>());
    return *state;
}

}  // namespace

std::shared_ptr<SleepStopperToken> SleepStopper::preventSleep() {
    return processStopper().preventSleep();
}

bool SleepStopper::isPreventingSleep() { return processStopper().isPreventingSleep(); }

}  // namespace corvalo
