#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// A progress value that platform code observes while the work's owner writes it: a total and
// a completed unit count, safe to read on any thread while another writes.
class ProgressMirror {
public:
    explicit ProgressMirror(std::int64_t totalUnitCount) : totalUnitCount_(totalUnitCount) {}

    ProgressMirror(const ProgressMirror&) = delete;
    ProgressMirror& operator=(const ProgressMirror&) = delete;

    std::int64_t totalUnitCount() const { return totalUnitCount_.load(); }
    std::int64_t completedUnitCount() const { return completedUnitCount_.load(); }
    void setTotalUnitCount(std::int64_t count) { totalUnitCount_.store(count); }
    void setCompletedUnitCount(std::int64_t count) { completedUnitCount_.store(count); }

    // completed / total; 0 while the total is not positive.
    double fractionCompleted() const {
        std::int64_t total = totalUnitCount();
        return total > 0 ? static_cast<double>(completedUnitCount()) / static_cast<double>(total)
                         : 0.0;
    }

private:
    std::atomic<std::int64_t> totalUnitCount_;
    std::atomic<std::int64_t> completedUnitCount_{0};
};

}  // namespace platform
