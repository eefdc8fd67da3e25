#pragma once

#include <exception>
#include <functional>
#include <vector>

#include "platform/desktop/LoginItem.h"

namespace platform {

// A login item whose status a test sets. Registering succeeds (status enabled) unless a
// registration error is set, which is thrown. Unregistering waits until the test completes
// it. Main thread only.
class FakeLoginItem final : public LoginItem {
public:
    Status currentStatus = Status::notRegistered;
    std::exception_ptr registrationError;
    int registerCount = 0;
    int unregisterCount = 0;

    Status status() const override { return currentStatus; }
    void registerItem() override {
        ++registerCount;
        if (registrationError) std::rethrow_exception(registrationError);
        currentStatus = Status::enabled;
    }
    void unregisterItem(std::function<void(std::exception_ptr)> completion) override {
        ++unregisterCount;
        pending_.push_back(std::move(completion));
    }

    std::size_t pendingUnregistrations() const { return pending_.size(); }
    // Ends the oldest pending unregistration, with the error or successfully.
    void completeUnregistration(std::exception_ptr error = nullptr) {
        auto completion = std::move(pending_.front());
        pending_.erase(pending_.begin());
        if (!error) currentStatus = Status::notRegistered;
        completion(error);
    }

private:
    std::vector<std::function<void(std::exception_ptr)>> pending_;
};

}  // namespace platform
