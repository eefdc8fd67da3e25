/*
 * Writes property-list values as binary or XML text and reads either form back into a value
 * through PropertyListBuilder. Writing first walks the whole value with requireWritable, so an
 * unstorable string, key or date, or nesting that is too deep, throws PropertyListError before any
 * byte is produced; both writers rely on that. Reading refuses empty or oversized data. It then
 * uses the binary reader when its signature is present, or the XML reader when the first character
 * opens markup, and leaves bounds and damage handling to the builder. parsePropertyListDictionary
 * is the variant that drops damaged root entries and reports how many.
 */
#include "platform/formats/PropertyListSerialization.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "PropertyListBuilder.h"
#include "PropertyListChecks.h"
#include "PropertyListCivilTime.h"
#include "PropertyListReaders.h"
#include "platform/formats/Base64.h"

namespace platform {

namespace {

// Checks what a writer cannot carry before anything is written: texts, dates and nesting.
// Iterative, so a value of any shape is checked without deep recursion.
void requireWritable(const PropertyListValue& root) {
    // Each entry pairs a value with its depth, the root at 0; this heap stack replaces recursion.
    std::vector<std::pair<const PropertyListValue*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        std::optional<std::string> why;
        switch (value->kind()) {
            case PropertyListKind::string:
                why = textProblem(*value->string(), "A string");
                break;
            case PropertyListKind::date:
                why = dateProblem(*value->date());
                break;
            case PropertyListKind::array:
            case PropertyListKind::dictionary:
                // A container at depth maximumPropertyListDepth or more is refused, the same test
                // the builder makes when a container opens with that many already open.
                if (depth >= maximumPropertyListDepth) {
                    why = "Arrays and dictionaries are nested too deeply.";
                    break;
                }
                if (const PropertyListDictionary* dictionary = value->dictionary()) {
                    for (const std::string& key : dictionary->keys()) {
                        // Stops at the first bad key; the throw after the switch reports it.
                        if ((why = textProblem(key, "A dictionary key"))) break;
                    }
                    // The order children are popped in does not matter, since any problem ends the
                    // whole walk.
                    for (const auto& element : dictionary->values()) {
                        pending.emplace_back(&element, depth + 1);
                    }
                } else {
                    for (const auto& element : *value->array()) {
                        pending.emplace_back(&element, depth + 1);
                    }
                }
                break;
            default:
                break;
        }
        if (why) throw PropertyListError(std::move(*why));
    }
}

// Dates are kept to the microsecond.
double dateSeconds(const Date& date) {
    // Rounds the fraction to whole microseconds: 10.0000004 becomes 10, while 0.9999996 rounds up
    // to 1, crossing into the next second.
    const double seconds = date.timeIntervalSinceReferenceDate();
    const double whole = std::floor(seconds);
    return whole + static_cast<double>(std::llround((seconds - whole) * 1e6)) / 1e6;
}

// The binary format ("bplist00"): objects, a table of their offsets, and a trailer. Objects
// are numbered breadth first, so the children of every container have consecutive numbers
// and no recursion is needed; nothing is shared.
class BinaryWriter {
public:
    Data write(const PropertyListValue& root) {
        objects_.push_back({&root, nullptr, 0});
        // Indices are used rather than iterators because objects_ grows during the loop; each
        // container's children are appended as one run, and firstChild records where that run
        // starts.
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            const PropertyListValue* value = objects_[i].value;
            // Key objects carry no value and have no children.
            if (value == nullptr) continue;
            if (const PropertyListArray* array = value->array()) {
                objects_[i].firstChild = objects_.size();
                for (const auto& element : *array) objects_.push_back({&element, nullptr, 0});
            } else if (const PropertyListDictionary* dictionary = value->dictionary()) {
                objects_[i].firstChild = objects_.size();
                // All keys come first, then all values, so a dictionary's key references and value
                // references are two consecutive runs. For {a: 1, b: [true]} the objects are 0
                // root, 1 "a", 2 "b", 3 the 1, 4 the array and 5 true.
                for (const auto& key : dictionary->keys()) objects_.push_back({nullptr, &key, 0});
                for (const auto& element : dictionary->values()) {
                    objects_.push_back({&element, nullptr, 0});
                }
            }
        }
        // The reference width fits the object count; 300 objects, for example, need 2-byte
        // references.
        referenceSize_ = widthFor(objects_.size());
        out_ = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Object& object : objects_) {
            offsets.push_back(out_.size());
            if (object.key != nullptr) {
                text(*object.key);
            } else {
                value(*object.value, object.firstChild);
            }
        }
        const std::uint64_t table = out_.size();
        // Offsets use the smallest width that holds the table's own position, which is larger than
        // every object offset.
        const std::size_t offsetSize = widthFor(table);
        for (std::uint64_t offset : offsets) bigEndian(offset, offsetSize);
        // The 32-byte trailer holds six zero bytes and the two widths, then three 8-byte fields:
        // the object count, top object 0 (the root is numbered first) and the table offset.
        out_.insert(out_.end(), 6, 0);
        out_.push_back(static_cast<std::uint8_t>(offsetSize));
        out_.push_back(static_cast<std::uint8_t>(referenceSize_));
        bigEndian(objects_.size(), 8);
        bigEndian(0, 8);
        bigEndian(table, 8);
        return Data(std::move(out_));
    }

private:
    struct Object {
        const PropertyListValue* value;
        const std::string* key;
        std::size_t firstChild;
    };

    static std::size_t widthFor(std::uint64_t largest) {
        // Gives the smallest of 1, 2, 4 or 8 bytes that holds the value; 300, for example, needs
        // 2.
        if (largest <= 0xFF) return 1;
        if (largest <= 0xFFFF) return 2;
        if (largest <= 0xFFFFFFFF) return 4;
        return 8;
    }

    void bigEndian(std::uint64_t value, std::size_t width) {
        // Most significant byte first; bits above the width are dropped.
        for (std::size_t i = width; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    void bigEndianDouble(std::uint8_t marker, double value) {
        std::uint64_t bits = 0;
        // Copies the bit pattern rather than casting pointers.
        std::memcpy(&bits, &value, sizeof bits);
        out_.push_back(marker);
        bigEndian(bits, 8);
    }

    void unsignedInteger(std::uint64_t value) {
        const std::size_t width = widthFor(value);
        // The low bits give log2 of the width: widths of 1, 2, 4 and 8 bytes become 0, 1, 2 and 3.
        out_.push_back(static_cast<std::uint8_t>(0x10 | (width == 8 ? 3 : width == 4 ? 2 : width / 2)));
        bigEndian(value, width);
    }

    void marker(std::uint8_t type, std::uint64_t count) {
        // Counts up to 14 fit in the marker's low four bits; larger ones set all four and follow
        // with an integer object, so a 20-byte ASCII string starts 0x5F 0x10 0x14.
        if (count < 15) {
            out_.push_back(static_cast<std::uint8_t>(type | count));
            return;
        }
        out_.push_back(static_cast<std::uint8_t>(type | 0x0F));
        unsignedInteger(count);
    }

    void text(const std::string& text) {
        // Pure ASCII is stored as single bytes; any other text becomes big-endian UTF-16, whose
        // count is in code units, not bytes.
        bool ascii = true;
        for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            marker(0x50, text.size());
            out_.insert(out_.end(), text.begin(), text.end());
            return;
        }
        std::vector<std::uint16_t> units;
        // The decoding relies on the UTF-8 being valid, which requireWritable has checked before
        // any writer runs.
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // The lead byte keeps 5, 4 or 3 payload bits for 2-, 3- or 4-byte sequences.
            std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            i += length;
            // Code points above U+FFFF become a surrogate pair: U+1F600 gives 0xD83D 0xDE00.
            if (point >= 0x10000) {
                units.push_back(static_cast<std::uint16_t>(0xD800 + ((point - 0x10000) >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<std::uint16_t>(point));
            }
        }
        marker(0x60, units.size());
        for (std::uint16_t unit : units) bigEndian(unit, 2);
    }

    void references(std::size_t first, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bigEndian(first + i, referenceSize_);
    }

    void value(const PropertyListValue& value, std::size_t firstChild) {
        switch (value.kind()) {
            case PropertyListKind::boolean:
                out_.push_back(*value.boolean() ? 0x09 : 0x08);
                return;
            case PropertyListKind::integer: {
                const PropertyListInteger& integer = *value.integer();
                if (const auto s = integer.signedValue()) {
                    // Non-negative integers take the smallest unsigned width; negative ones always
                    // take 8 bytes of two's complement.
                    if (*s >= 0) return unsignedInteger(static_cast<std::uint64_t>(*s));
                    out_.push_back(0x13);
                    return bigEndian(static_cast<std::uint64_t>(*s), 8);
                }
                // Above INT64_MAX: the 16-byte form, which readers take as unsigned.
                out_.push_back(0x14);
                bigEndian(0, 8);
                return bigEndian(*integer.unsignedValue(), 8);
            }
            case PropertyListKind::real:
                return bigEndianDouble(0x23, *value.real());
            case PropertyListKind::date:
                // Dates are 8-byte doubles like reals, but with their own marker and rounded to
                // the microsecond.
                return bigEndianDouble(0x33, dateSeconds(*value.date()));
            case PropertyListKind::string:
                return text(*value.string());
            case PropertyListKind::data: {
                const Data& data = *value.data();
                marker(0x40, data.size());
                out_.insert(out_.end(), data.begin(), data.end());
                return;
            }
            case PropertyListKind::array:
                marker(0xA0, value.array()->size());
                return references(firstChild, value.array()->size());
            case PropertyListKind::dictionary:
                marker(0xD0, value.dictionary()->size());
                // Twice the count: the key run followed by the value run.
                return references(firstChild, 2 * value.dictionary()->size());
        }
    }

    std::vector<Object> objects_;
    std::size_t referenceSize_ = 1;
    std::vector<std::uint8_t> out_;
};

std::string escaped(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Only the three characters that matter in element content are replaced; text is never written
    // into an attribute here.
    for (char c : text) {
        if (c == '<') result += "&lt;";
        else if (c == '>') result += "&gt;";
        else if (c == '&') result += "&amp;";
        else result += c;
    }
    return result;
}

std::string realText(double value) {
    // Non-finite values are spelled out; others use the to_chars shortest form that reads back as
    // the same double.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

// The XML format with tabs for indentation, as other writers lay it out. Depth is bounded by
// the check before writing.
void writeXml(const PropertyListValue& value, std::size_t depth, std::string& out) {
    // Each element starts with its indent, and a container's closing tag gets the same indent as
    // its opening tag.
    const std::string indent(depth, '\t');
    out += indent;
    switch (value.kind()) {
        case PropertyListKind::boolean:
            out += *value.boolean() ? "<true/>\n" : "<false/>\n";
            return;
        case PropertyListKind::integer: {
            const PropertyListInteger& integer = *value.integer();
            out += "<integer>";
            // Integers above INT64_MAX have only an unsigned form.
            out += integer.signedValue() ? std::to_string(*integer.signedValue())
                                         : std::to_string(*integer.unsignedValue());
            out += "</integer>\n";
            return;
        }
        case PropertyListKind::real:
            out += "<real>" + realText(*value.real()) + "</real>\n";
            return;
        case PropertyListKind::string:
            out += "<string>" + escaped(*value.string()) + "</string>\n";
            return;
        case PropertyListKind::data:
            out += "<data>" + base64Encoded(value.data()->bytes()) + "</data>\n";
            return;
        case PropertyListKind::date:
            // Whole seconds, rounded down, unlike the binary form's microseconds.
            out += "<date>" + formatIso8601(value.date()->timeIntervalSinceReferenceDate()) +
                   "</date>\n";
            return;
        case PropertyListKind::array:
            if (value.array()->empty()) {
                out += "<array/>\n";
                return;
            }
            out += "<array>\n";
            for (const auto& element : *value.array()) writeXml(element, depth + 1, out);
            out += indent + "</array>\n";
            return;
        case PropertyListKind::dictionary: {
            const PropertyListDictionary& dictionary = *value.dictionary();
            if (dictionary.empty()) {
                out += "<dict/>\n";
                return;
            }
            out += "<dict>\n";
            for (std::size_t i = 0; i < dictionary.size(); ++i) {
                // Keys sit one tab inside the dict tag, level with their values, which are written
                // at depth + 1.
                out += indent + "\t<key>" + escaped(dictionary.keys()[i]) + "</key>\n";
                writeXml(dictionary.values()[i], depth + 1, out);
            }
            out += indent + "</dict>\n";
            return;
        }
    }
}

// Whether the bytes could be XML at all: their first character after a byte-order mark and
// white space opens markup.
bool startsWithMarkup(const Data& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Data of only white space has no first character and is refused.
    return first != std::string_view::npos && text[first] == '<';
}

PropertyListValue read(const Data& bytes, PropertyListFormat* format, PropertyListBuilder& builder) {
    if (bytes.empty()) {
        throw PropertyListError("The data is empty.");
    }
    // The size limit is checked before either reader runs.
    if (bytes.size() > maximumPropertyListSize) {
        throw PropertyListError("The data is too large to be read as a property list.");
    }
    // The binary signature is tested first; only data that lacks it must look like markup.
    const bool binary = looksLikeBinaryPropertyList(bytes.data(), bytes.size());
    if (!binary && !startsWithMarkup(bytes)) {
        throw PropertyListError("The data is not a valid property list.");
    }
    if (binary) {
        readBinaryPropertyList(bytes.data(), bytes.size(), builder);
    } else {
        readXmlPropertyList(bytes.data(), bytes.size(), builder);
    }
    // finish throws when the reader stopped before the root closed; the format is reported only
    // after that succeeds.
    PropertyListValue value = builder.finish();
    if (format != nullptr) {
        *format = binary ? PropertyListFormat::binary : PropertyListFormat::xml;
    }
    return value;
}

}  // namespace

Data serializePropertyList(const PropertyListValue& value, PropertyListFormat format) {
    // Validation comes first, so neither writer sees an unstorable text or date, or nesting that
    // is too deep.
    requireWritable(value);
    if (format == PropertyListFormat::binary) {
        return BinaryWriter().write(value);
    }
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    writeXml(value, 0, out);
    out += "</plist>\n";
    return Data::fromString(out);
}

PropertyListValue parsePropertyList(const Data& bytes, PropertyListFormat* format) {
    // Dropping is disabled, so any problem fails the whole read.
    PropertyListBuilder builder(bytes.size(), false);
    return read(bytes, format, builder);
}

PropertyListDictionary parsePropertyListDictionary(const Data& bytes, std::size_t* dropped) {
    // Dropping is enabled: damaged entries of a dictionary root are left out, while a root of
    // another kind still fails, either during reading or at the check below.
    PropertyListBuilder builder(bytes.size(), true);
    PropertyListValue value = read(bytes, nullptr, builder);
    PropertyListDictionary* dictionary = value.dictionary();
    if (dictionary == nullptr) {
        throw PropertyListError("The property list does not hold a dictionary.");
    }
    // The count is written only when a dictionary is returned.
    if (dropped != nullptr) {
        *dropped = builder.droppedEntries();
    }
    return std::move(*dictionary);
}

}  // namespace platform
