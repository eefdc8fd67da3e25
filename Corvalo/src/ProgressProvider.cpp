#include "Corvalo/ProgressProvider.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Corvalo/TypeName.h"

namespace corvalo {

std::string progressPercentText(double fractionCompleted) {
    // Fixed digits from the shortest-round-trip machinery never consult the locale.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, fractionCompleted * 100.0,
                                      std::chars_format::fixed, 4);
    if (error != std::errc{}) return "";
    std::string text{buffer, end};
    if (auto point = text.find('.'); point != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text + "%";
}

std::string progressDescription(const ProgressProvider& provider) {
    return plainTypeName(typeid(provider)) + ": " + std::to_string(provider.completedUnitCount()) +
           " / " + std::to_string(provider.totalUnitCount()) + " (" +
           progressPercentText(provider.fractionCompleted()) + ")";
}

double finiteFraction(std::uint64_t completed, std::uint64_t total) {
    double fraction = static_cast<double>(completed) / static_cast<double>(total);
    if (std::isnan(fraction)) return 0.0;
    if (std::isinf(fraction)) return 1.0;
    return fraction;
}

std::uint64_t fractionOfUnits(double fraction, std::uint64_t units) {
    double product = fraction * static_cast<double>(units);
    if (!(product > 0.0)) return 0;
    // 2^64: the first value the count cannot hold.
    constexpr double limit = 18446744073709551616.0;
    if (product >= limit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(product);
}

std::shared_ptr<ProgressProvider> ProgressBase::parent() const {
    std::lock_guard guard{parentMutex_};
    return parent_.lock();
}

void ProgressBase::setParent(const std::shared_ptr<ProgressProvider>& parent) {
    std::lock_guard guard{parentMutex_};
    parent_ = parent;
}

void ProgressBase::modifyParent(
    const std::function<void(std::weak_ptr<ProgressProvider>&)>& change) {
    std::lock_guard guard{parentMutex_};
    change(parent_);
}

void ProgressBase::addUpdateBlock(UpdateBlock block) {
    blockLock.withLock([&] { updateBlocks_.push_back(std::move(block)); });
}

void ProgressBase::notifyUpdateBlocks() {
    blockLock.withLock([&] {
        for (const UpdateBlock& block : updateBlocks_) block(*this);
    });
}

void ProgressBase::store(std::uint64_t total, std::uint64_t completed, double fraction) {
    totalUnitCount_.store(total);
    completedUnitCount_.store(completed);
    fractionCompleted_.store(fraction);
    mirror_.setCompletedUnitCount(
        static_cast<std::int64_t>(fraction * static_cast<double>(mirror_.totalUnitCount())));
}

}  // namespace corvalo
