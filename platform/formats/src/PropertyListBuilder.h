#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats/PropertyList.h"

namespace platform {

// Collects the values a property-list reader finds, in document order, without recursion: the
// readers walk their input with loops of their own and report each value here.
//
// Bounds: containers nested deeper than maximumPropertyListDepth are not built, and the number
// of values and of text and data bytes is limited relative to the size of the input, so shared
// objects of a binary list cannot multiply into more memory than the input justifies.
//
// A value that has no place in the value model (a NUL in a text, a date out of range, a UID, a
// subtree nested too deeply) is a problem of that value. Normally it refuses the whole input;
// when the root is a dictionary and entries may be dropped, only the root's entry holding it is
// left out and counted.
class PropertyListBuilder {
public:
    PropertyListBuilder(std::size_t inputSize, bool dropDamagedEntries);

    void beginArray();
    void beginDictionary();
    // The next key of the innermost dictionary.
    void key(std::string text);
    // A key that cannot be held: the entry it starts is a damaged one.
    void keyProblem(const std::string& why);
    void value(PropertyListValue value);
    // A value that cannot be held stands at the current position.
    void problem(const std::string& why);
    void end();

    // Whether what comes now is never kept, so a reader may pass over it unread.
    bool skipping() const;
    // Whether the innermost open container is a dictionary.
    bool inDictionary() const;
    // Whether the innermost dictionary waits for the value of a key it was given.
    bool expectsValue() const;
    bool complete() const { return stack_.empty() && root_.has_value(); }

    // The root value, once complete; throws PropertyListError otherwise.
    PropertyListValue finish();
    std::size_t droppedEntries() const { return dropped_; }

private:
    struct Frame {
        PropertyListValue container;
        std::string key;
        bool hasKey = false;
    };
    void count(std::size_t payload);
    void beginContainer(PropertyListValue container);
    void add(PropertyListValue value);
    bool entriesMayBeDropped() const;

    std::vector<Frame> stack_;
    std::optional<PropertyListValue> root_;
    const bool dropDamagedEntries_;
    bool entryDamaged_ = false;
    // Containers opened where nothing is built (too deep), still to be closed.
    std::size_t ignored_ = 0;
    std::size_t dropped_ = 0;
    std::size_t values_ = 0;
    std::size_t payload_ = 0;
    // The counts when the root dictionary's current entry began.
    std::size_t entryValues_ = 0;
    std::size_t entryPayload_ = 0;
    const std::size_t maximumValues_;
    const std::size_t maximumPayload_;
};

}  // namespace platform
