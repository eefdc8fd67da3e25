#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Corvalo/MutexLock.h"
#include "platform/values/ProgressMirror.h"

namespace corvalo {

// Something whose progress can be read, watched and aggregated by a MultiProgressTracker.
// Every operation may be called from any thread.
class ProgressProvider {
public:
    // Called, on the thread that made the change, with the provider that changed.
    using UpdateBlock = std::function<void(ProgressProvider&)>;

    virtual ~ProgressProvider() = default;

    // The numbers may be read while another thread changes them; a reader may see one number
    // of an update in progress changed and another not yet.
    virtual std::uint64_t totalUnitCount() const = 0;
    virtual std::uint64_t completedUnitCount() const = 0;
    virtual double fractionCompleted() const = 0;
    // The mirror for platform code that observes progress: a total of 1,000,000 units whose
    // completed count follows fractionCompleted().
    virtual const platform::ProgressMirror& foundationProgress() const = 0;

    // The tracker this provider was added to, while it exists.
    virtual std::shared_ptr<ProgressProvider> parent() const = 0;
    virtual void setParent(const std::shared_ptr<ProgressProvider>& parent) = 0;
    // Reads and changes the parent in one step that no other change of it interleaves.
    virtual void modifyParent(
        const std::function<void(std::weak_ptr<ProgressProvider>&)>& change) = 0;

    // Blocks are kept for the provider's whole life and called in the order of registration,
    // while the provider's locks are held: a block must not update, add a block to or notify
    // the provider that calls it.
    virtual void addUpdateBlock(UpdateBlock block) = 0;
    virtual void notifyUpdateBlocks() = 0;

    virtual std::string description() const = 0;
};

class ProgressBasicIngress : public virtual ProgressProvider {
public:
    virtual void markComplete() = 0;
};

class ProgressFractionIngress : public virtual ProgressBasicIngress {
public:
    // Values outside 0...1 are clamped; a value that is not finite is ignored.
    virtual void updateFractionCompleted(double fractionCompleted) = 0;
};

class ProgressIntegralIngress : public virtual ProgressBasicIngress {
public:
    virtual void updateTotalUnitCount(std::uint64_t totalUnitCount) = 0;
    virtual void updateCompletedUnitCount(std::uint64_t completedUnitCount) = 0;
};

class ProgressIngress : public ProgressFractionIngress, public ProgressIntegralIngress {};

// The provider's concrete type name, then ": completed / total (percent)".
std::string progressDescription(const ProgressProvider& provider);

// The fraction as a percentage with at most four fraction digits ("33.3333%", "50%"), the
// same text whatever the process's locale.
std::string progressPercentText(double fractionCompleted);

// completed / total, with 0 / 0 as 0 and any other division by 0 as 1.
double finiteFraction(std::uint64_t completed, std::uint64_t total);

// fraction × units truncated toward zero, saturating at the largest count.
std::uint64_t fractionOfUnits(double fraction, std::uint64_t units);

// What both progress objects share: their locks, numbers, mirror, parent and update blocks.
class ProgressBase : public virtual ProgressProvider {
public:
    static constexpr std::int64_t mirrorTotalUnitCount = 1'000'000;

    std::uint64_t totalUnitCount() const final { return totalUnitCount_.load(); }
    std::uint64_t completedUnitCount() const final { return completedUnitCount_.load(); }
    double fractionCompleted() const final { return fractionCompleted_.load(); }
    const platform::ProgressMirror& foundationProgress() const final { return mirror_; }

    std::shared_ptr<ProgressProvider> parent() const final;
    void setParent(const std::shared_ptr<ProgressProvider>& parent) final;
    void modifyParent(const std::function<void(std::weak_ptr<ProgressProvider>&)>& change) final;

    void addUpdateBlock(UpdateBlock block) final;
    void notifyUpdateBlocks() final;

protected:
    ProgressBase() = default;

    // Stores the numbers and brings the mirror up to date; `lock` held.
    void store(std::uint64_t total, std::uint64_t completed, double fraction);
    // Serialises changes of the numbers; always taken before `blockLock`.
    mutable MutexLock lock;
    // Serialises the block list and the calling of the blocks.
    mutable MutexLock blockLock;

private:
    platform::ProgressMirror mirror_{mirrorTotalUnitCount};
    std::atomic<std::uint64_t> totalUnitCount_{0};
    std::atomic<std::uint64_t> completedUnitCount_{0};
    std::atomic<double> fractionCompleted_{0.0};
    // Guards nothing but the parent, and is never held while another lock is taken.
    mutable std::mutex parentMutex_;
    std::weak_ptr<ProgressProvider> parent_;
    std::vector<UpdateBlock> updateBlocks_;
};

}  // namespace corvalo
