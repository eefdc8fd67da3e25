#include "Corvalo/MultiProgressTracker.h"

#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace corvalo {

namespace {

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// One tab before the text and after each of its line breaks.
std::string indented(const std::string& text) {
    std::string result = "\t";
    for (char c : text) {
        result += c;
        if (c == '\n') result += '\t';
    }
    return result;
}

}  // namespace

std::string MultiProgressTracker::Error::description() const {
    switch (case_) {
        case Case::childProgressAlreadyHasParent:
            return "MultiProgressTracker.Error.childProgressAlreadyHasParent";
        case Case::childProgressWouldContainItself:
            return "MultiProgressTracker.Error.childProgressWouldContainItself";
    }
    return "MultiProgressTracker.Error";
}

std::shared_ptr<MultiProgressTracker> MultiProgressTracker::make() {
    return std::make_shared<MultiProgressTracker>(Key{});
}

bool MultiProgressTracker::hasAncestor(const std::shared_ptr<ProgressProvider>& candidate) const {
    std::unordered_set<const ProgressProvider*> seen;
    for (auto node = parent(); node; node = node->parent()) {
        // A node met twice is a cycle that another addChild() is closing and will undo; it is
        // no place to add to either.
        if (node == candidate || !seen.insert(node.get()).second) return true;
    }
    return false;
}

void MultiProgressTracker::addChild(const std::shared_ptr<ProgressProvider>& child,
                                    std::optional<std::uint64_t> contributionUnits) {
    if (!child) throw std::invalid_argument("MultiProgressTracker::addChild needs a child");
    std::shared_ptr<ProgressProvider> self = shared_from_this();
    if (child == self) throw Error{Error::Case::childProgressWouldContainItself};

    // Claiming the child is one step on the child's parent, so that of two trackers racing for
    // it only one wins.
    bool claimed = false;
    child->modifyParent([&](std::weak_ptr<ProgressProvider>& parent) {
        if (!parent.expired()) return;
        parent = self;
        claimed = true;
    });
    if (!claimed) throw Error{Error::Case::childProgressAlreadyHasParent};
    // Checked after the claim: of two trackers adding each other at once, at least one sees
    // the other's claim.
    if (hasAncestor(child)) {
        child->modifyParent([&](std::weak_ptr<ProgressProvider>& parent) {
            if (parent.lock() == self) parent.reset();
        });
        throw Error{Error::Case::childProgressWouldContainItself};
    }

    std::uint64_t weight = contributionUnits.value_or(child->totalUnitCount());
    std::weak_ptr<MultiProgressTracker> tracker = shared_from_this();
    child->addUpdateBlock([tracker](ProgressProvider&) {
        if (auto alive = tracker.lock()) alive->childDidUpdate();
    });
    lock.withLock([&] {
        blockLock.withLock([&] {
            std::lock_guard guard{childrenMutex_};
            children_.push_back({child, weight});
        });
        recompute();
    });
}

void MultiProgressTracker::childDidUpdate() {
    lock.withLock([&] {
        recompute();
        notifyUpdateBlocks();
    });
}

void MultiProgressTracker::recompute() {
    std::uint64_t total = 0;
    std::uint64_t completed = 0;
    for (const Child& child : children_) {
        total = saturatingAdd(total, child.contributionUnits);
        completed = saturatingAdd(completed, fractionOfUnits(child.provider->fractionCompleted(),
                                                             child.contributionUnits));
    }
    store(total, completed, finiteFraction(completed, total));
}

std::string MultiProgressTracker::description() const {
    std::vector<Child> children;
    {
        std::lock_guard guard{childrenMutex_};
        children = children_;
    }
    std::string lines;
    for (const Child& child : children) {
        if (!lines.empty()) lines += '\n';
        lines += child.provider->description() + " (" + std::to_string(child.contributionUnits) +
                 " contributionUnits)";
    }
    return progressDescription(*this) + "\n" + indented(lines);
}

}  // namespace corvalo
