/*
 * Implements the ordered property-list dictionary as two parallel vectors, keys_ and values_, that
 * share indexes and keep insertion order, plus the article-and-noun names used for kinds in
 * messages.
 */
#include "platform/formats/PropertyList.h"

namespace platform {

std::string_view describeKind(PropertyListKind kind) {
    switch (kind) {
        case PropertyListKind::boolean: return "a boolean";
        case PropertyListKind::integer: return "an integer";
        case PropertyListKind::real: return "a real number";
        case PropertyListKind::string: return "a string";
        case PropertyListKind::data: return "data";
        case PropertyListKind::date: return "a date";
        case PropertyListKind::array: return "an array";
        case PropertyListKind::dictionary: return "a dictionary";
    }
    return "an unknown value";
}

PropertyListDictionary::PropertyListDictionary(
    std::initializer_list<std::pair<std::string, PropertyListValue>> entries) {
    // A later duplicate replaces the earlier value but keeps its position: a=1, b=2, a=3 gives a=3
    // then b=2.
    for (const auto& [key, value] : entries) {
        set(key, value);
    }
}

std::optional<std::size_t> PropertyListDictionary::indexOf(std::string_view key) const {
    // A linear scan, so each lookup takes time in proportion to the size.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) {
            return i;
        }
    }
    return std::nullopt;
}

const PropertyListValue* PropertyListDictionary::find(std::string_view key) const {
    const auto index = indexOf(key);
    return index ? &values_[*index] : nullptr;
}

PropertyListValue* PropertyListDictionary::find(std::string_view key) {
    const auto index = indexOf(key);
    return index ? &values_[*index] : nullptr;
}

void PropertyListDictionary::set(std::string key, PropertyListValue value) {
    // Replacing in place keeps the key's position, so set never adds a second copy of a key.
    if (const auto index = indexOf(key)) {
        values_[*index] = std::move(value);
        return;
    }
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
}

bool PropertyListDictionary::remove(std::string_view key) {
    const auto index = indexOf(key);
    if (!index) {
        return false;
    }
    // Both vectors are erased at the same index to keep keys and values paired.
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(*index));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(*index));
    return true;
}

// Order is ignored: equal sizes and every key of a found in b with an equal value suffice, given
// keys unique as set keeps them, so a:1, b:2 equals b:2, a:1.
bool operator==(const PropertyListDictionary& a, const PropertyListDictionary& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.keys_.size(); ++i) {
        const PropertyListValue* other = b.find(a.keys_[i]);
        if (other == nullptr || !(*other == a.values_[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
