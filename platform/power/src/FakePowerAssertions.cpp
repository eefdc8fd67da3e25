#include "platform/power/FakePowerAssertions.h"

namespace platform {

std::optional<PowerAssertions::AssertionID> FakePowerAssertions::create(const std::string& type,
                                                                        const std::string& name) {
    std::lock_guard guard{mutex_};
    creations_.push_back({type, name, !creationFails_});
    if (creationFails_) return std::nullopt;
    held_.insert(next_);
    return next_++;
}

bool FakePowerAssertions::release(AssertionID assertion) {
    std::lock_guard guard{mutex_};
    ++releaseAttempts_;
    if (releaseFails_) return false;
    return held_.erase(assertion) == 1;
}

void FakePowerAssertions::setCreationFails(bool fails) {
    std::lock_guard guard{mutex_};
    creationFails_ = fails;
}

void FakePowerAssertions::setReleaseFails(bool fails) {
    std::lock_guard guard{mutex_};
    releaseFails_ = fails;
}

std::vector<FakePowerAssertions::Creation> FakePowerAssertions::creations() const {
    std::lock_guard guard{mutex_};
    return creations_;
}

int FakePowerAssertions::releaseAttempts() const {
    std::lock_guard guard{mutex_};
    return releaseAttempts_;
}

std::set<PowerAssertions::AssertionID> FakePowerAssertions::held() const {
    std::lock_guard guard{mutex_};
    return held_;
}

}  // namespace platform
