/*
 * Keeps sections as a vector of (identifier, items) pairs in display order, and every query and
 * edit works on that one vector. Lookups by identifier scan it from the front and act on the first
 * match. Duplicate identifiers are therefore accepted, but only the first of them can be reached
 * by name. Edits by position index the vectors directly and expect positions in range.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// An ordered list of sections, each with its ordered items, both named by identifiers. Snapshots
// are values: compare and copy freely.
template <class SectionID, class ItemID>
class DataSourceSnapshot {
public:
    void appendSections(const std::vector<SectionID>& sections) {
        // Each section starts empty, and an identifier that is already present is added again
        // rather than merged.
        for (const auto& section : sections) sections_.push_back({section, {}});
    }
    // Adds the items to the given section, or to the last one.
    void appendItems(const std::vector<ItemID>& items) {
        // With no sections at all, the items are dropped without any signal.
        if (!sections_.empty()) appendTo(sections_.back(), items);
    }
    void appendItems(const std::vector<ItemID>& items, const SectionID& section) {
        for (auto& candidate : sections_) {
            // Only the first section with that identifier receives the items; an unknown
            // identifier drops them.
            if (candidate.first == section) return appendTo(candidate, items);
        }
    }

    // A section with its items, after the others.
    void appendSection(const SectionID& section, std::vector<ItemID> items) {
        sections_.emplace_back(section, std::move(items));
    }

    // Editing by position, for an owner that keeps track of where each item stands.
    void insertSection(std::size_t position, const SectionID& section) {
        // The position may equal numberOfSections() to append at the end; it must not be larger.
        sections_.insert(sections_.begin() + static_cast<std::ptrdiff_t>(position), {section, {}});
    }
    void deleteSection(std::size_t position) {
        sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(position));
    }
    void insertItem(const ItemID& item, std::size_t section, std::size_t position) {
        auto& items = sections_[section].second;
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), item);
    }
    void deleteItem(std::size_t section, std::size_t position) {
        auto& items = sections_[section].second;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
    }
    // Moves the section at each position i to newPositions[i] (a permutation).
    void reorderSections(const std::vector<std::size_t>& newPositions) {
        std::vector<std::pair<SectionID, std::vector<ItemID>>> reordered(sections_.size());
        for (std::size_t index = 0; index < sections_.size(); ++index) {
            // Example: newPositions {2, 0, 1} sends section 0 to slot 2, section 1 to slot 0 and
            // section 2 to slot 1. Each index below the section count must appear exactly once so
            // that every slot is filled.
            reordered[newPositions[index]] = std::move(sections_[index]);
        }
        sections_ = std::move(reordered);
    }
    std::optional<std::size_t> indexOfSection(const SectionID& section) const {
        for (std::size_t index = 0; index < sections_.size(); ++index) {
            if (sections_[index].first == section) return index;
        }
        return std::nullopt;
    }
    std::size_t numberOfItems(std::size_t section) const {
        return sections_[section].second.size();
    }

    std::size_t numberOfSections() const { return sections_.size(); }
    std::size_t numberOfItems() const {
        std::size_t count = 0;
        for (const auto& section : sections_) count += section.second.size();
        return count;
    }
    std::vector<SectionID> sectionIdentifiers() const {
        std::vector<SectionID> identifiers;
        for (const auto& section : sections_) identifiers.push_back(section.first);
        return identifiers;
    }
    std::vector<ItemID> itemIdentifiers() const {
        std::vector<ItemID> items;
        for (const auto& section : sections_) {
            items.insert(items.end(), section.second.begin(), section.second.end());
        }
        return items;
    }
    std::vector<ItemID> itemIdentifiers(const SectionID& section) const {
        for (const auto& candidate : sections_) {
            // An unknown section and an empty one both give an empty list.
            if (candidate.first == section) return candidate.second;
        }
        return {};
    }

    // Snapshots are equal only when identifiers and items match in the same order.
    friend bool operator==(const DataSourceSnapshot&, const DataSourceSnapshot&) = default;

private:
    static void appendTo(std::pair<SectionID, std::vector<ItemID>>& section,
                         const std::vector<ItemID>& items) {
        section.second.insert(section.second.end(), items.begin(), items.end());
    }
    // The index into this vector is the section number that the positional methods take.
    std::vector<std::pair<SectionID, std::vector<ItemID>>> sections_;
};

}  // namespace platform
