#include "Corvalo/SimpleProgress.h"

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

double clampFraction(double fraction) {
    if (fraction > 1.0) fraction = 1.0;
    if (fraction <= 0.0) fraction = 0.0;
    return fraction;
}

}  // namespace

SimpleProgress::SimpleProgress(Key, std::uint64_t completedUnitCount,
                               std::uint64_t totalUnitCount) {
    lock.withLock([&] {
        std::uint64_t completed = std::min(completedUnitCount, totalUnitCount);
        std::uint64_t total = std::max(completedUnitCount, totalUnitCount);
        store(total, completed, finiteFraction(completed, total));
    });
}

std::shared_ptr<SimpleProgress> SimpleProgress::fromCounts(std::uint64_t completedUnitCount,
                                                           std::uint64_t totalUnitCount) {
    return std::make_shared<SimpleProgress>(Key{}, completedUnitCount, totalUnitCount);
}

std::shared_ptr<SimpleProgress> SimpleProgress::fromFraction(std::uint64_t totalUnitCount,
                                                             double fractionCompleted) {
    return fromCounts(fractionOfUnits(clampFraction(fractionCompleted), totalUnitCount),
                      totalUnitCount);
}

void SimpleProgress::updateFractionCompleted(double fractionCompleted) {
    if (!std::isfinite(fractionCompleted)) return;
    lock.withLock([&] { setFraction(fractionCompleted); });
}

void SimpleProgress::markComplete() {
    lock.withLock([&] { setFraction(1.0); });
}

void SimpleProgress::updateTotalUnitCount(std::uint64_t totalUnitCount) {
    lock.withLock(
        [&] { setCounts(totalUnitCount, std::min(totalUnitCount, completedUnitCount())); });
}

void SimpleProgress::updateCompletedUnitCount(std::uint64_t completedUnitCount) {
    lock.withLock([&] {
        std::uint64_t total = totalUnitCount();
        setCounts(total, std::min(completedUnitCount, total));
    });
}

void SimpleProgress::setFraction(double fraction) {
    double clamped = clampFraction(fraction);
    std::uint64_t total = totalUnitCount();
    store(total, fractionOfUnits(clamped, total), clamped);
    notifyUpdateBlocks();
}

void SimpleProgress::setCounts(std::uint64_t total, std::uint64_t completed) {
    store(total, completed, finiteFraction(completed, total));
    notifyUpdateBlocks();
}

std::string SimpleProgress::description() const { return progressDescription(*this); }

}  // namespace corvalo
