#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace platform {

// An ordered list of sections, each with its ordered items, both named by identifiers. Snapshots
// are values: compare and copy freely.
template <class SectionID, class ItemID>
class DataSourceSnapshot {
public:
    void appendSections(const std::vector<SectionID>& sections) {
        for (const auto& section : sections) sections_.push_back({section, {}});
    }
    // Adds the items to the given section, or to the last one.
    void appendItems(const std::vector<ItemID>& items) {
        if (!sections_.empty()) appendTo(sections_.back(), items);
    }
    void appendItems(const std::vector<ItemID>& items, const SectionID& section) {
        for (auto& candidate : sections_) {
            if (candidate.first == section) return appendTo(candidate, items);
        }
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
            if (candidate.first == section) return candidate.second;
        }
        return {};
    }

    friend bool operator==(const DataSourceSnapshot&, const DataSourceSnapshot&) = default;

private:
    static void appendTo(std::pair<SectionID, std::vector<ItemID>>& section,
                         const std::vector<ItemID>& items) {
        section.second.insert(section.second.end(), items.begin(), items.end());
    }
    std::vector<std::pair<SectionID, std::vector<ItemID>>> sections_;
};

}  // namespace platform
