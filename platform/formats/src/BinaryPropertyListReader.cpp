/*
 * Reads a binary property list into a PropertyListBuilder without recursion: BinaryReader checks
 * the 32-byte trailer and the offset table, visits the top object, then keeps a stack of open
 * arrays and dictionaries whose references it reads one at a time. Every offset, length and
 * reference is checked against the bytes before the offset table, and damaged structure throws
 * PropertyListError. Nulls, UIDs, sets, refused text, dates dateProblem rejects and integers too
 * wide go to the builder as problems instead of throwing. utf16ToUtf8 converts the wide strings.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "PropertyListChecks.h"
#include "PropertyListReaders.h"
#include "platform/formats/PropertyListConversion.h"
#include "platform/values/Utf8.h"

namespace platform {

namespace {

constexpr std::size_t headerSize = 8;
constexpr std::size_t trailerSize = 32;

// Every damage message starts with the same prefix and carries only a fixed reason, never any of
// the bytes.
[[noreturn]] void malformedBinary(const char* why) {
    throw PropertyListError(std::string("The binary property list is damaged: ") + why);
}

// Reads count bytes as an unsigned big-endian number, for example 0x01 0x02 as 258; callers pass
// at most eight.
std::uint64_t bigEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

double bigEndianDouble(const std::uint8_t* bytes) {
    const std::uint64_t bits = bigEndian(bytes, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class BinaryReader {
public:
    BinaryReader(const std::uint8_t* bytes, std::size_t size, PropertyListBuilder& builder)
        : bytes_(bytes), size_(size), builder_(builder) {}

    void read() {
        if (size_ < headerSize + trailerSize) malformedBinary("it is too short");
        const std::uint8_t* trailer = bytes_ + size_ - trailerSize;
        // The trailer holds the offset width at byte 6 and the reference width at byte 7, then the
        // object count, the top object's number and the offset table's position, each as eight
        // big-endian bytes.
        offsetSize_ = trailer[6];
        referenceSize_ = trailer[7];
        objectCount_ = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        offsetTable_ = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8) {
            malformedBinary("its sizes of offsets are invalid");
        }
        const std::size_t tableEnd = size_ - trailerSize;
        // The offset table must start after the header and its objectCount_ entries must end
        // before the trailer; dividing instead of multiplying keeps a huge count from overflowing.
        // The top object must be one of the counted objects.
        if (offsetTable_ < headerSize || offsetTable_ > tableEnd || objectCount_ == 0 ||
            objectCount_ > (tableEnd - offsetTable_) / offsetSize_ || top >= objectCount_) {
            malformedBinary("its table of objects does not fit");
        }
        visit(top, false);
        // Each pass reads one reference of the innermost open container and closes a container
        // once all its slots are read, so the builder gets values in document order.
        while (!pending_.empty()) {
            Container& container = pending_.back();
            const std::uint64_t entries = container.dictionary ? 2 * container.count
                                                               : container.count;
            if (container.next == entries) {
                pending_.pop_back();
                builder_.end();
                continue;
            }
            std::uint64_t slot = container.next++;
            bool isKey = false;
            if (container.dictionary) {
                // Keys come first in the object, values after them; they alternate here.
                const std::uint64_t entry = slot / 2;
                isKey = slot % 2 == 0;
                // With count 2, slots 0, 1, 2, 3 read references 0, 2, 1, 3: key 0, value 0, key
                // 1, value 1.
                slot = isKey ? entry : container.count + entry;
            }
            const std::uint64_t reference =
                bigEndian(bytes_ + container.references + slot * referenceSize_, referenceSize_);
            visit(reference, isKey);
        }
        // Whether a whole value was built is left to the builder; if not, the bytes count as
        // damaged.
        if (!builder_.complete()) malformedBinary("it holds no value");
    }

private:
    // An open array or dictionary: where its references start, how many elements or pairs it has,
    // and how many reference slots have been read.
    struct Container {
        std::size_t references;
        std::uint64_t count;
        bool dictionary;
        std::uint64_t next = 0;
    };

    std::size_t objectOffset(std::uint64_t reference) const {
        // The reference must name an entry of the offset table, and the offset found must lie
        // between the header and the table, so the marker byte read there is inside the input.
        if (reference >= objectCount_) malformedBinary("an object reference is out of range");
        const std::uint64_t offset =
            bigEndian(bytes_ + offsetTable_ + reference * offsetSize_, offsetSize_);
        if (offset < headerSize || offset >= offsetTable_)
            malformedBinary("an object lies outside it");
        return static_cast<std::size_t>(offset);
    }

    // Bytes left before the offset table from the given offset.
    std::size_t room(std::size_t offset) const { return offsetTable_ - offset; }

    // The length of an object whose marker is at offset, and where its contents start.
    std::uint64_t length(std::size_t offset, std::size_t& start) const {
        // A low nibble below 15 is the length itself; 15 means an integer object follows holding
        // it, so 0x5F 0x10 0x14 gives 20 with contents at offset+3.
        const std::uint8_t info = bytes_[offset] & 0x0F;
        start = offset + 1;
        if (info != 0x0F) return info;
        if (room(start) < 1) malformedBinary("a length is missing");
        const std::uint8_t marker = bytes_[start];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) malformedBinary("a length is invalid");
        const std::size_t width = std::size_t{1} << (marker & 0x0F);
        if (room(start + 1) < width) malformedBinary("a length is cut off");
        const std::uint64_t count = bigEndian(bytes_ + start + 1, width);
        start += 1 + width;
        return count;
    }

    const std::uint8_t* span(std::size_t start, std::uint64_t count, std::uint64_t unit) const {
        // Checks that count units of the given size fit before the offset table, dividing so that
        // count*unit cannot overflow.
        if (count > room(start) / unit) malformedBinary("an object runs past its end");
        return bytes_ + start;
    }

    void visit(std::uint64_t reference, bool isKey) {
        const std::size_t offset = objectOffset(reference);
        const std::uint8_t marker = bytes_[offset];
        const std::uint8_t info = marker & 0x0F;
        std::size_t start = offset + 1;
        // Strings are handled first because only they may be keys; any other object in key
        // position is reported as a key problem.
        switch (marker >> 4) {
            case 0x5:
            case 0x6:
                return text(offset, isKey);
            default:
                break;
        }
        if (isKey) {
            builder_.keyProblem("A dictionary key is not a string.");
            return;
        }
        switch (marker >> 4) {
            case 0x0:
                if (marker == 0x08 || marker == 0x09) return builder_.value(marker == 0x09);
                return builder_.problem("The property list holds a null or fill value.");
            case 0x1:
                return integer(start, info);
            case 0x2: {
                // Size 2 is a four-byte float widened to double, size 3 an eight-byte double.
                if (info != 2 && info != 3) malformedBinary("a real has an invalid size");
                const std::uint8_t* bytes = span(start, std::size_t{1} << info, 1);
                if (info == 3) return builder_.value(bigEndianDouble(bytes));
                const auto bits = static_cast<std::uint32_t>(bigEndian(bytes, 4));
                float value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return builder_.value(static_cast<double>(value));
            }
            case 0x3: {
                if (marker != 0x33) malformedBinary("a date has an invalid size");
                // A date is an eight-byte double of seconds since the reference date, refused when
                // dateProblem names a problem.
                const Date date(bigEndianDouble(span(start, 8, 1)));
                if (auto why = dateProblem(date)) return builder_.problem(*why);
                return builder_.value(date);
            }
            case 0x4: {
                const std::uint64_t count = length(offset, start);
                const std::uint8_t* bytes = span(start, count, 1);
                // While the builder reports skipping, bounds are still checked but an empty value
                // is passed instead of copying the bytes.
                if (builder_.skipping()) return builder_.value(PropertyListValue());
                return builder_.value(Data(bytes, static_cast<std::size_t>(count)));
            }
            case 0x8:
                return builder_.problem("The property list holds a UID, which is not supported.");
            case 0xA:
            case 0xD: {
                const bool dictionary = (marker >> 4) == 0xD;
                const std::uint64_t count = length(offset, start);
                // A dictionary holds count key references followed by count value references,
                // hence twice the unit.
                span(start, count, dictionary ? 2 * std::uint64_t{referenceSize_} : referenceSize_);
                if (builder_.skipping()) return builder_.value(PropertyListValue());
                if (dictionary) {
                    builder_.beginDictionary();
                } else {
                    builder_.beginArray();
                }
                // A container nested too deeply is not built; its contents are not visited.
                if (builder_.skipping()) return builder_.end();
                // The container's references are read later by the loop in read(), so nesting
                // grows pending_ rather than the call stack.
                pending_.push_back(Container{start, count, dictionary});
                return;
            }
            case 0xC:
                return builder_.problem("The property list holds a set, which is not supported.");
            default:
                malformedBinary("an object has an unknown type");
        }
    }

    void integer(std::size_t start, std::uint8_t info) {
        if (info > 4) malformedBinary("an integer has an invalid size");
        const std::size_t width = std::size_t{1} << info;
        const std::uint8_t* bytes = span(start, width, 1);
        // Widths 1, 2 and 4 are read as unsigned and always fit; eight bytes are taken as two's
        // complement, so all ones reads as -1.
        if (width < 8) return builder_.value(static_cast<std::int64_t>(bigEndian(bytes, width)));
        if (width == 8) {
            return builder_.value(static_cast<std::int64_t>(bigEndian(bytes, 8)));
        }
        // 16 bytes: a signed 128-bit number, which fits when its high half only extends the sign
        // of 64 bits, or is zero above an unsigned 64-bit number.
        const std::uint64_t high = bigEndian(bytes, 8);
        const std::uint64_t low = bigEndian(bytes + 8, 8);
        // For example high 0 and low 2^63 exceed INT64_MAX and are kept as unsigned; high all ones
        // with the top bit of low set is a negative 64-bit number.
        if (high == 0) {
            if (low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return builder_.value(PropertyListInteger(low));
            }
            return builder_.value(static_cast<std::int64_t>(low));
        }
        if (high == ~std::uint64_t{0} && (low >> 63) != 0) {
            return builder_.value(static_cast<std::int64_t>(low));
        }
        builder_.problem("An integer does not fit 64 bits.");
    }

    void text(std::size_t offset, bool isKey) {
        std::size_t start = 0;
        const std::uint64_t count = length(offset, start);
        // Marker 0x6 holds count big-endian UTF-16 units of two bytes each; marker 0x5 holds count
        // single bytes, taken as they are and then checked by textProblem.
        const bool wide = (bytes_[offset] >> 4) == 0x6;
        const std::uint8_t* bytes = span(start, count, wide ? 2 : 1);
        // While skipping, an empty key or value is passed in place of the text.
        if (builder_.skipping()) return isKey ? builder_.key({}) : builder_.value(PropertyListValue());
        std::string result;
        const char* what = isKey ? "A dictionary key" : "A string";
        std::optional<std::string> why;
        if (wide) {
            std::vector<std::uint16_t> units(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < units.size(); ++i) {
                units[i] = static_cast<std::uint16_t>(bigEndian(bytes + 2 * i, 2));
            }
            if (!utf16ToUtf8(units.data(), units.size(), result)) {
                why = std::string(what) + " holds an unpaired surrogate.";
            }
        } else {
            result.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
        }
        if (!why) why = textProblem(result, what);
        if (why) return isKey ? builder_.keyProblem(*why) : builder_.problem(*why);
        return isKey ? builder_.key(std::move(result)) : builder_.value(std::move(result));
    }

    const std::uint8_t* bytes_;
    const std::size_t size_;
    PropertyListBuilder& builder_;
    std::size_t offsetSize_ = 0;
    std::size_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::size_t offsetTable_ = 0;
    std::vector<Container> pending_;
};

}  // namespace

bool looksLikeBinaryPropertyList(const std::uint8_t* bytes, std::size_t size) {
    // Only the first seven bytes are compared; the eighth must exist but may be any byte.
    return size >= 8 && std::memcmp(bytes, "bplist0", 7) == 0;
}

void readBinaryPropertyList(const std::uint8_t* bytes, std::size_t size,
                            PropertyListBuilder& builder) {
    BinaryReader(bytes, size, builder).read();
}

bool utf16ToUtf8(const std::uint16_t* units, std::size_t count, std::string& text) {
    text.clear();
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t point = units[i];
        // A high surrogate must be followed by a low one, so D83D DE00 combines to 0x1F600; a lone
        // low surrogate or a high one at the end fails the conversion.
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
            point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
            return false;
        }
        text += utf8Encoded(point);
    }
    return true;
}

}  // namespace platform
