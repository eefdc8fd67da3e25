/*
 * Assembles one property-list value from a flat stream of begin, key, value, problem and end
 * calls. Open containers are frames on a stack, and each finished value goes into its parent, or
 * becomes the root once the stack is empty. Each opened container, key and value is charged
 * against a value count and a text-and-data byte budget derived from the input size. When dropping
 * is enabled and the root is a dictionary, a problem marks the root's current entry as damaged,
 * and that entry is discarded when its value reaches the root; otherwise every problem throws
 * PropertyListError.
 */
#include "PropertyListBuilder.h"

#include <utility>

#include "platform/formats/PropertyListConversion.h"
#include "platform/formats/PropertyListSerialization.h"

namespace platform {

namespace {

// Every value of an unshared list costs at least one byte of input, so this only stops objects
// that are referred to over and over.
std::size_t valueLimit(std::size_t inputSize) { return inputSize + 64; }
// Texts and data may be shared by equal values in binary lists; a modest multiple is allowed.
std::size_t payloadLimit(std::size_t inputSize) { return 16 * inputSize + (1 << 20); }

}  // namespace

// For a 1,000-byte input the limits are 1,064 values and 16,000 + 1,048,576 = 1,064,576 payload
// bytes.
PropertyListBuilder::PropertyListBuilder(std::size_t inputSize, bool dropDamagedEntries)
    : dropDamagedEntries_(dropDamagedEntries),
      maximumValues_(valueLimit(inputSize)),
      maximumPayload_(payloadLimit(inputSize)) {}

void PropertyListBuilder::count(std::size_t payload) {
    ++values_;
    payload_ += payload;
    if (values_ <= maximumValues_ && payload_ <= maximumPayload_) {
        return;
    }
    const char* why = values_ > maximumValues_
                          ? "The property list refers to its values too many times."
                          : "The property list repeats its texts or data too many times.";
    // An overrun directly in the root, or before any container is open, cannot be confined to one
    // entry, so it fails the whole input.
    if (stack_.size() < 2 || !entriesMayBeDropped()) {
        throw PropertyListError(why);
    }
    // Only the entry that expands so far is dropped; the others keep the budget it had left.
    values_ = entryValues_;
    payload_ = entryPayload_;
    problem(why);
}

bool PropertyListBuilder::entriesMayBeDropped() const {
    return dropDamagedEntries_ && !stack_.empty() && stack_.front().container.dictionary();
}

void PropertyListBuilder::beginContainer(PropertyListValue container) {
    // Counted even while ignoring, so a flood of too-deep containers still exhausts the budget.
    count(0);
    if (ignored_ > 0) {
        ++ignored_;
        return;
    }
    // The new container would sit at depth stack_.size(); at the limit it is reported and then
    // tracked only by ignored_, whose closing end supplies a placeholder value.
    if (stack_.size() >= maximumPropertyListDepth) {
        problem("Arrays and dictionaries are nested too deeply.");
        ignored_ = 1;
        return;
    }
    if (root_) {
        throw PropertyListError("The property list holds more than one root value.");
    }
    stack_.push_back(Frame{std::move(container), {}, false});
}

void PropertyListBuilder::beginArray() { beginContainer(PropertyListArray{}); }
void PropertyListBuilder::beginDictionary() { beginContainer(PropertyListDictionary{}); }

void PropertyListBuilder::key(std::string text) {
    count(text.size());
    if (ignored_ > 0) {
        return;
    }
    if (!inDictionary() || stack_.back().hasKey) {
        throw PropertyListError("A dictionary key stands where a value belongs.");
    }
    stack_.back().key = std::move(text);
    stack_.back().hasKey = true;
    // The snapshot is taken after this key is counted, so an overrun later in the entry rolls back
    // to just past the key.
    if (stack_.size() == 1) {
        entryValues_ = values_;
        entryPayload_ = payload_;
    }
}

void PropertyListBuilder::keyProblem(const std::string& why) {
    // An empty key keeps the key/value pairing intact, so the entry's value still arrives and add
    // can discard it.
    key({});
    if (ignored_ > 0) {
        return;
    }
    if (!entriesMayBeDropped()) {
        throw PropertyListError(why);
    }
    entryDamaged_ = true;
}

void PropertyListBuilder::value(PropertyListValue value) {
    std::size_t payload = 0;
    if (const std::string* text = value.string()) payload = text->size();
    if (const Data* data = value.data()) payload = data->size();
    count(payload);
    if (ignored_ == 0) {
        add(std::move(value));
    }
}

void PropertyListBuilder::problem(const std::string& why) {
    if (ignored_ > 0) {
        return;
    }
    if (!entriesMayBeDropped()) {
        throw PropertyListError(why);
    }
    entryDamaged_ = true;
    if (stack_.size() == 1) {
        add(PropertyListValue());  // completes the damaged entry, which drops it
    }
}

void PropertyListBuilder::end() {
    if (ignored_ > 0) {
        // The placeholder fills the key or slot the skipped subtree occupied, so the parent does
        // not close with a key lacking its value.
        if (--ignored_ == 0) {
            add(PropertyListValue());  // stands in for the subtree, inside a damaged entry
        }
        return;
    }
    if (stack_.empty()) {
        throw PropertyListError("The property list closes a container it never opened.");
    }
    if (stack_.back().hasKey) {
        throw PropertyListError("A dictionary key has no value.");
    }
    PropertyListValue finished = std::move(stack_.back().container);
    stack_.pop_back();
    add(std::move(finished));
}

void PropertyListBuilder::add(PropertyListValue value) {
    if (stack_.empty()) {
        if (root_) {
            throw PropertyListError("The property list holds more than one root value.");
        }
        root_ = std::move(value);
        return;
    }
    Frame& frame = stack_.back();
    if (PropertyListArray* array = frame.container.array()) {
        array->push_back(std::move(value));
        return;
    }
    if (!frame.hasKey) {
        throw PropertyListError("A dictionary value has no key.");
    }
    frame.hasKey = false;
    // The damage flag is cleared here, so the next root entry starts clean.
    if (stack_.size() == 1 && entryDamaged_) {
        entryDamaged_ = false;
        ++dropped_;
        return;
    }
    frame.container.dictionary()->set(std::move(frame.key), std::move(value));
}

bool PropertyListBuilder::skipping() const {
    // At root level a damaged entry still needs its value reported so add can discard it, hence
    // the depth test.
    return ignored_ > 0 || (entryDamaged_ && stack_.size() >= 2);
}

bool PropertyListBuilder::inDictionary() const {
    return !stack_.empty() && stack_.back().container.dictionary() != nullptr;
}

bool PropertyListBuilder::expectsValue() const {
    return !stack_.empty() && stack_.back().hasKey;
}

PropertyListValue PropertyListBuilder::finish() {
    if (!complete()) {
        throw PropertyListError("The property list ends before its values do.");
    }
    return std::move(*root_);
}

}  // namespace platform
