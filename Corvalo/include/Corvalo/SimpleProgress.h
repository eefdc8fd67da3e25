#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Corvalo/ProgressProvider.h"

namespace corvalo {

// One progress value that its owner feeds as a fraction or as unit counts, from any thread.
// The completed count never exceeds the total. Every update calls the update blocks, on the
// updating thread.
class SimpleProgress final : public ProgressBase, public ProgressIngress {
public:
    // The smaller count is taken as completed, the larger as the total.
    static std::shared_ptr<SimpleProgress> fromCounts(std::uint64_t completedUnitCount,
                                                      std::uint64_t totalUnitCount);
    // The fraction is clamped to 0...1 and turned into a completed count, from which the
    // stored fraction is computed again.
    static std::shared_ptr<SimpleProgress> fromFraction(std::uint64_t totalUnitCount,
                                                        double fractionCompleted);

    // Keeps the given fraction even where the counts cannot express it (a total of 0).
    void updateFractionCompleted(double fractionCompleted) override;
    void markComplete() override;
    // The completed count shrinks with a smaller total.
    void updateTotalUnitCount(std::uint64_t totalUnitCount) override;
    // Capped at the total.
    void updateCompletedUnitCount(std::uint64_t completedUnitCount) override;

    // "SimpleProgress: completed / total (percent)".
    std::string description() const override;

private:
    struct Key {};

public:
    SimpleProgress(Key, std::uint64_t completedUnitCount, std::uint64_t totalUnitCount);

private:
    void setFraction(double fraction);
    void setCounts(std::uint64_t total, std::uint64_t completed);
};

}  // namespace corvalo
