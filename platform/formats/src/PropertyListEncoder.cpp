/*
 * Encodes by growing a tree of shared Nodes through the generic encoding interfaces and, once the
 * caller's encode function returns, converting it into a PropertyListValue. A node's kind is fixed
 * by its first use, and a later request for a different kind throws invalidValue. Strings, keys
 * and dates are checked at the moment they are stored, so a bad one fails with the path where it
 * was encoded. serialize then hands the finished value to the property-list writer in outputFormat
 * and maps its errors to invalidValue.
 */
#include "platform/formats/PropertyListEncoder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PropertyListChecks.h"

namespace platform {

namespace {

// The value being built. A place starts empty and becomes a primitive, a dictionary or an array
// the first time something is written into it; children are shared so that containers handed
// out earlier keep writing into the same tree.
struct Node {
    enum class State { empty, primitive, dictionary, array };
    // The state leaves empty only once; container and store calls compare against it to refuse a
    // second kind.
    State state = State::empty;
    PropertyListValue primitive;
    // Keys stay in first-written order, and finish builds the dictionary in that order.
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> entries;
    std::vector<std::shared_ptr<Node>> elements;
};
using NodePtr = std::shared_ptr<Node>;

[[noreturn]] void invalid(const CodingPath& path, std::string what) {
    throw EncodingError::invalidValue({path, std::move(what)});
}

class NodeEncoder final : public Encoder {
public:
    NodeEncoder(NodePtr node, CodingPath path) : node_(std::move(node)), path_(std::move(path)) {}

    const CodingPath& codingPath() const override { return path_; }
    KeyedEncodingContainer container() override;
    UnkeyedEncodingContainer unkeyedContainer() override;
    SingleValueEncodingContainer singleValueContainer() override;

private:
    NodePtr node_;
    CodingPath path_;
};

class NodeKeyedBackend final : public KeyedEncodingBackend {
public:
    NodeKeyedBackend(NodePtr node, CodingPath path)
        : node_(std::move(node)), path_(std::move(path)) {}

    const CodingPath& codingPath() const override { return path_; }

    std::unique_ptr<Encoder> encoderForKey(std::string_view key) override {
        // The key is checked before any node is created, so a bad key leaves the tree unchanged.
        if (auto problem = textProblem(key, "A dictionary key")) {
            invalid(path_, std::move(*problem));
        }
        auto child = std::make_shared<Node>();
        // A repeated key gets a fresh empty node in its original slot, so the last encoding wins,
        // and encoders handed out for the old node write into a detached node.
        for (auto& [name, existing] : node_->entries) {
            if (name == key) {
                existing = child;
                return std::make_unique<NodeEncoder>(child,
                                                     appended(path_, CodingKey::named(name)));
            }
        }
        node_->entries.emplace_back(std::string(key), child);
        return std::make_unique<NodeEncoder>(child,
                                             appended(path_, CodingKey::named(std::string(key))));
    }

private:
    NodePtr node_;
    CodingPath path_;
};

class NodeUnkeyedBackend final : public UnkeyedEncodingBackend {
public:
    NodeUnkeyedBackend(NodePtr node, CodingPath path)
        : node_(std::move(node)), path_(std::move(path)) {}

    const CodingPath& codingPath() const override { return path_; }
    std::int64_t count() const override {
        return static_cast<std::int64_t>(node_->elements.size());
    }

    std::unique_ptr<Encoder> encoderForNextElement() override {
        // The element is appended before anything is written, so one whose encoder stores nothing
        // still takes its index and becomes an empty dictionary; the first call gives index 0.
        auto child = std::make_shared<Node>();
        node_->elements.push_back(child);
        return std::make_unique<NodeEncoder>(child, appended(path_, CodingKey::index(count() - 1)));
    }

private:
    NodePtr node_;
    CodingPath path_;
};

class NodeSingleValueBackend final : public SingleValueEncodingBackend {
public:
    NodeSingleValueBackend(NodePtr node, CodingPath path)
        : node_(std::move(node)), path_(std::move(path)) {}

    const CodingPath& codingPath() const override { return path_; }

    // The decoder treats this marker string as nil.
    void encodeNil() override { store(std::string(propertyListNullString)); }
    void encodeBool(bool value) override { store(value); }
    void encodeInt64(std::int64_t value) override { store(PropertyListInteger(value)); }
    void encodeUInt64(std::uint64_t value) override { store(PropertyListInteger(value)); }
    void encodeDouble(double value) override { store(value); }
    void encodeString(std::string_view value) override {
        if (auto problem = textProblem(value, "A string")) {
            invalid(path_, std::move(*problem));
        }
        store(std::string(value));
    }
    void encodeData(const Data& value) override { store(value); }
    void encodeDate(const Date& value) override {
        if (auto problem = dateProblem(value)) {
            invalid(path_, std::move(*problem));
        }
        store(value);
    }
    std::unique_ptr<Encoder> encoderForValue() override {
        // Same node and path: a nested value encoded here fills this place, subject to the same
        // once-only rule.
        return std::make_unique<NodeEncoder>(node_, path_);
    }

private:
    void store(PropertyListValue value) {
        // Also refuses a node already turned into a container, since its state is no longer empty.
        if (node_->state != Node::State::empty) {
            invalid(path_, "A value was already encoded in this place.");
        }
        node_->state = Node::State::primitive;
        node_->primitive = std::move(value);
    }

    NodePtr node_;
    CodingPath path_;
};

KeyedEncodingContainer NodeEncoder::container() {
    // Asking again on a dictionary node returns a new backend over the same node, so keys written
    // through both accumulate.
    if (node_->state == Node::State::empty) {
        node_->state = Node::State::dictionary;
    } else if (node_->state != Node::State::dictionary) {
        invalid(path_, "A keyed container was asked for where another kind of value was encoded.");
    }
    return KeyedEncodingContainer(std::make_shared<NodeKeyedBackend>(node_, path_));
}

UnkeyedEncodingContainer NodeEncoder::unkeyedContainer() {
    if (node_->state == Node::State::empty) {
        node_->state = Node::State::array;
    } else if (node_->state != Node::State::array) {
        invalid(path_,
                "An unkeyed container was asked for where another kind of value was encoded.");
    }
    return UnkeyedEncodingContainer(std::make_shared<NodeUnkeyedBackend>(node_, path_));
}

SingleValueEncodingContainer NodeEncoder::singleValueContainer() {
    return SingleValueEncodingContainer(std::make_shared<NodeSingleValueBackend>(node_, path_));
}

// A place that was handed out but never written holds an empty dictionary.
PropertyListValue finish(const Node& node) {
    // Recursive over the node tree; an empty node below the top becomes an empty dictionary, for
    // example an array element whose encoder wrote nothing.
    switch (node.state) {
        case Node::State::empty:
            return PropertyListDictionary();
        case Node::State::primitive:
            return node.primitive;
        case Node::State::dictionary: {
            PropertyListDictionary dictionary;
            for (const auto& [key, child] : node.entries) {
                dictionary.set(key, finish(*child));
            }
            return dictionary;
        }
        case Node::State::array: {
            PropertyListArray array;
            array.reserve(node.elements.size());
            for (const auto& child : node.elements) {
                array.push_back(finish(*child));
            }
            return array;
        }
    }
    // Reached only for a state outside the enum.
    return PropertyListDictionary();
}

}  // namespace

PropertyListValue PropertyListEncoder::encodeTopLevel(
    const std::function<void(Encoder&)>& encode) const {
    auto root = std::make_shared<Node>();
    NodeEncoder encoder(root, {});
    encode(encoder);
    // Unlike nested places, an untouched top level is an error rather than an empty dictionary.
    if (root->state == Node::State::empty) {
        invalid({}, "The top-level value did not encode any values.");
    }
    return finish(*root);
}

Data PropertyListEncoder::serialize(const PropertyListValue& value) const {
    try {
        return serializePropertyList(value, outputFormat);
    } catch (const PropertyListError& error) {
        invalid({}, error.message());
    }
}

}  // namespace platform
