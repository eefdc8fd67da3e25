#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Corvalo/ProgressProvider.h"
#include "platform/values/Error.h"

namespace corvalo {

// Aggregates child progress providers, each weighted by its contribution units, into one
// progress value that follows every report of a child. Trackers nest: a tracker is a provider
// and may be the child of another.
//
// Lock order: a provider's locks are taken before those of the tracker it was added to, never
// the other way round. A child's report runs under the child's locks and then takes the
// tracker's `lock` and `blockLock`; addChild() registers its block on the child while holding
// none of the tracker's locks, and holds none of the child's while it holds its own.
class MultiProgressTracker final : public ProgressBase,
                                   public std::enable_shared_from_this<MultiProgressTracker> {
public:
    class Error : public platform::Error {
    public:
        enum class Case {
            // The child belongs to a tracker that still exists.
            childProgressAlreadyHasParent,
            // The child is this tracker or contains it: the tree would become a cycle.
            childProgressWouldContainItself,
        };

        explicit Error(Case errorCase) : case_(errorCase) {}
        Case errorCase() const { return case_; }
        // "MultiProgressTracker.Error." and the case's name.
        std::string description() const override;
        std::int64_t code() const override { return static_cast<std::int64_t>(case_); }
        friend bool operator==(const Error& a, const Error& b) { return a.case_ == b.case_; }

    private:
        Case case_;
    };

    static std::shared_ptr<MultiProgressTracker> make();

    // Makes this tracker the child's parent and owner. The weight is `contributionUnits`, or
    // the child's total at this moment; it never changes afterwards. Throws Error, and changes
    // nothing, when the child already has a parent or would contain this tracker. Calls no
    // update block of this tracker.
    void addChild(const std::shared_ptr<ProgressProvider>& child,
                  std::optional<std::uint64_t> contributionUnits = std::nullopt);

    // The header "MultiProgressTracker: completed / total (percent)", a line break, then each
    // child's description and " (weight contributionUnits)", every line indented by a tab.
    std::string description() const override;

private:
    struct Key {};

public:
    explicit MultiProgressTracker(Key) {}

private:
    struct Child {
        std::shared_ptr<ProgressProvider> provider;
        std::uint64_t contributionUnits;
    };

    // Whether `candidate` is this tracker's parent, or its parent's, and so on.
    bool hasAncestor(const std::shared_ptr<ProgressProvider>& candidate) const;
    // A child reported a change.
    void childDidUpdate();
    // `lock` held.
    void recompute();

    // Guards the list against readers that hold neither lock (description); changes of the
    // list also hold `lock` and `blockLock`.
    mutable std::mutex childrenMutex_;
    std::vector<Child> children_;
};

}  // namespace corvalo

template <>
struct std::hash<corvalo::MultiProgressTracker::Error> {
    std::size_t operator()(const corvalo::MultiProgressTracker::Error& error) const {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};
