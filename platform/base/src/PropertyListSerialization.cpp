#include "platform/base/PropertyListSerialization.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "PropertyListChecks.h"

namespace platform {

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

PlistPtr checked(plist_t node) {
    if (node == nullptr) {
        throw PropertyListError("The property-list library could not create a value.");
    }
    return PlistPtr(node);
}

void requireValidText(const std::string& text, const char* what) {
    if (auto problem = textProblem(text, what)) {
        throw PropertyListError(std::move(*problem));
    }
}

// libplist writes every integer it makes itself as 8 signed bytes; an unsigned value above
// INT64_MAX would read back negative. Its XML reader makes the 16-byte unsigned form for such
// numbers, which its binary writer then keeps, so the value goes through that reader.
PlistPtr makeLargeUnsigned(std::uint64_t value) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"
                            "<integer>" + std::to_string(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    return checked(node);
}

PlistPtr makeDate(const Date& date) {
    if (auto problem = dateProblem(date)) {
        throw PropertyListError(std::move(*problem));
    }
    const double seconds = date.timeIntervalSinceReferenceDate();
    double whole = std::floor(seconds);
    long long micros = std::llround((seconds - whole) * 1e6);
    if (micros == 1000000) {
        whole += 1;
        micros = 0;
    }
    if (whole > std::numeric_limits<std::int32_t>::max()) {
        throw PropertyListError("A date too far from 2001-01-01 cannot be stored.");
    }
    return checked(plist_new_date(static_cast<std::int32_t>(whole),
                                  static_cast<std::int32_t>(micros)));
}

PlistPtr toNode(const PropertyListValue& value, std::size_t depth) {
    if (depth > maximumPropertyListDepth) {
        throw PropertyListError("Arrays and dictionaries are nested too deeply.");
    }
    switch (value.kind()) {
        case PropertyListKind::boolean:
            return checked(plist_new_bool(*value.boolean() ? 1 : 0));
        case PropertyListKind::integer: {
            const PropertyListInteger& integer = *value.integer();
            if (const auto s = integer.signedValue()) {
                return checked(plist_new_uint(static_cast<std::uint64_t>(*s)));
            }
            return makeLargeUnsigned(*integer.unsignedValue());
        }
        case PropertyListKind::real:
            return checked(plist_new_real(*value.real()));
        case PropertyListKind::string:
            requireValidText(*value.string(), "A string");
            return checked(plist_new_string(value.string()->c_str()));
        case PropertyListKind::data: {
            const Data& data = *value.data();
            return checked(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
        }
        case PropertyListKind::date:
            return makeDate(*value.date());
        case PropertyListKind::array: {
            PlistPtr array = checked(plist_new_array());
            for (const auto& element : *value.array()) {
                plist_array_append_item(array.get(), toNode(element, depth + 1).release());
            }
            return array;
        }
        case PropertyListKind::dictionary: {
            PlistPtr dictionary = checked(plist_new_dict());
            const PropertyListDictionary& source = *value.dictionary();
            for (std::size_t i = 0; i < source.size(); ++i) {
                requireValidText(source.keys()[i], "A dictionary key");
                PlistPtr item = toNode(source.values()[i], depth + 1);
                plist_dict_set_item(dictionary.get(), source.keys()[i].c_str(), item.release());
            }
            return dictionary;
        }
    }
    throw PropertyListError("Unknown kind of value.");
}

// libplist's date getter truncates to whole seconds towards zero and drops the sign of the
// fraction, so the date's stored double is read from the node's own binary form instead
// ("bplist00", the marker 0x33, then the 8 bytes of the double, most significant first).
Date readDate(plist_t node) {
    PlistPtr copy = checked(plist_copy(node));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(copy.get(), &bytes, &length);
    std::unique_ptr<char, MallocDeleter> owned(bytes);
    if (bytes == nullptr || length < 17 || static_cast<unsigned char>(bytes[8]) != 0x33) {
        throw PropertyListError("A date could not be read.");
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[9 + i]);
    }
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    return Date(seconds);
}

PropertyListValue fromNode(plist_t node, std::size_t depth) {
    if (depth > maximumPropertyListDepth) {
        throw PropertyListError("Arrays and dictionaries are nested too deeply.");
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return flag != 0;
        }
        case PLIST_UINT: {
            std::uint64_t bits = 0;
            plist_get_uint_val(node, &bits);
            // Both integer forms hold the same 64 bits; only the 16-byte unsigned form differs
            // from what plist_new_uint makes, and the comparison sees that.
            PlistPtr eightByte = checked(plist_new_uint(bits));
            if (plist_compare_node_value(node, eightByte.get())) {
                return PropertyListInteger(static_cast<std::int64_t>(bits));
            }
            return PropertyListInteger(bits);
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return real;
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            std::string string = text ? std::string(text, length) : std::string();
            requireValidText(string, "A string");
            return string;
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return bytes ? Data(bytes, length) : Data();
        }
        case PLIST_DATE:
            return readDate(node);
        case PLIST_ARRAY: {
            PropertyListArray array;
            const std::uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                array.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
            }
            return array;
        }
        case PLIST_DICT: {
            PropertyListDictionary dictionary;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            std::unique_ptr<void, MallocDeleter> ownedIterator(iterator);
            while (true) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &key, &item);
                std::unique_ptr<char, MallocDeleter> ownedKey(key);
                if (item == nullptr) {
                    break;
                }
                std::string name = key ? std::string(key) : std::string();
                requireValidText(name, "A dictionary key");
                dictionary.set(std::move(name), fromNode(item, depth + 1));
            }
            return dictionary;
        }
        case PLIST_KEY:
        case PLIST_UID:
        case PLIST_NONE:
            break;
    }
    throw PropertyListError("The property list holds a kind of value that is not supported.");
}

}  // namespace

Data serializePropertyList(const PropertyListValue& value, PropertyListFormat format) {
    PlistPtr root = toNode(value, 0);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == PropertyListFormat::binary) {
        plist_to_bin(root.get(), &bytes, &length);
    } else {
        plist_to_xml(root.get(), &bytes, &length);
    }
    std::unique_ptr<char, MallocDeleter> owned(bytes);
    if (bytes == nullptr || length == 0) {
        throw PropertyListError("The property-list library could not write the value.");
    }
    return Data(bytes, length);
}

PropertyListValue parsePropertyList(const Data& bytes, PropertyListFormat* format) {
    if (bytes.empty()) {
        throw PropertyListError("The data is empty.");
    }
    if (bytes.size() > maximumPropertyListSize) {
        throw PropertyListError("The data is too large to be read as a property list.");
    }
    const char* start = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const bool binary = plist_is_binary(start, length) != 0;
    plist_t root = nullptr;
    if (binary) {
        plist_from_bin(start, length, &root);
    } else {
        plist_from_xml(start, length, &root);
    }
    if (root == nullptr) {
        throw PropertyListError("The data is not a valid property list.");
    }
    PlistPtr owned(root);
    PropertyListValue value = fromNode(root, 0);
    if (format != nullptr) {
        *format = binary ? PropertyListFormat::binary : PropertyListFormat::xml;
    }
    return value;
}

}  // namespace platform
