/*
 * Reads an XML property list from a byte buffer and replays it as calls on a PropertyListBuilder,
 * without building a document tree. XmlReader walks the text once with a single cursor, skipping
 * comments, processing instructions and the document type, and keeps a stack of open elements so
 * that each closing tag can be checked against its opening one. Containers become begin and end
 * calls on the builder, and scalars become one value, key or problem call each. Damaged structure
 * throws PropertyListError, while a scalar whose text is wrong is handed to the builder as a
 * problem.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "PropertyListChecks.h"
#include "PropertyListCivilTime.h"
#include "PropertyListReaders.h"
#include "platform/formats/Base64.h"
#include "platform/formats/PropertyListConversion.h"
#include "platform/values/Utf8.h"

namespace platform {

namespace {

[[noreturn]] void malformedXml(const std::string& why) {
    throw PropertyListError("The XML property list is damaged: " + why);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Accepts an optional sign, then decimal or 0x-prefixed hexadecimal. For example "-0x10" gives
// base 16, magnitude 16 and then -16. Positive values above the int64 maximum are kept as
// unsigned, and negatives may reach exactly 2^63, where 0 - magnitude wraps to the int64 minimum.
std::optional<PropertyListInteger> parseInteger(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size check needs at least one digit after the prefix, so "0x" alone is read in base 10
    // and then fails because parsing stops after the 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The empty check rejects text that was only a sign, and the end check rejects trailing
    // characters such as "12abc".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (!negative) {
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return PropertyListInteger(magnitude);
        }
        return PropertyListInteger(static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > (std::uint64_t{1} << 63)) return std::nullopt;
    return PropertyListInteger(static_cast<std::int64_t>(0 - magnitude));
}

std::optional<double> parseReal(std::string_view text) {
    text = trimmed(text);
    if (text == "nan" || text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "+infinity" || text == "inf" || text == "+inf" || text == "infinity") {
        return std::numeric_limits<double>::infinity();
    }
    if (text == "-infinity" || text == "-inf") return -std::numeric_limits<double>::infinity();
    // The plus sign is removed here because std::from_chars does not accept a leading plus for
    // doubles.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

enum class Element { plist, dict, array, key, string, integer, real, date, data, yes, no };

// Maps a tag name to its element with a linear search. The boolean tags true and false become yes
// and no, and any other name gives nullopt.
std::optional<Element> elementNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Element> names[] = {
        {"plist", Element::plist},     {"dict", Element::dict},   {"array", Element::array},
        {"key", Element::key},         {"string", Element::string},
        {"integer", Element::integer}, {"real", Element::real},   {"date", Element::date},
        {"data", Element::data},       {"true", Element::yes},    {"false", Element::no},
    };
    for (const auto& [text, element] : names) {
        if (text == name) return element;
    }
    return std::nullopt;
}

class XmlReader {
public:
    XmlReader(const std::uint8_t* bytes, std::size_t size, PropertyListBuilder& builder)
        : text_(reinterpret_cast<const char*>(bytes), size), builder_(builder) {}

    // Each pass of the loop expects whitespace, markup to skip, or a tag. Scalar text never
    // reaches this loop, because openElement consumes it through content(), so any other character
    // here is text outside an element.
    void read() {
        // A fixed three-byte prefix is skipped only at the very start of the buffer.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") position_ = 3;
        while (true) {
            skipSpace();
            if (position_ == text_.size()) break;
            if (text_[position_] != '<') malformedXml("text stands outside any element");
            if (skipMarkup()) continue;
            if (text_.compare(position_, 2, "</") == 0) {
                closeElement();
            } else {
                openElement();
            }
        }
        if (!open_.empty()) malformedXml("elements are left open");
    }

private:
    void skipSpace() {
        while (position_ < text_.size() && isSpace(text_[position_])) ++position_;
    }

    // Any search that runs off the end means the document stops inside markup, so this throws
    // instead of returning npos.
    std::size_t find(std::string_view what, std::size_t from) const {
        const std::size_t at = text_.find(what, from);
        if (at == std::string_view::npos) malformedXml("it ends inside markup");
        return at;
    }

    // Comments, processing instructions and the document type, which carry no values. A
    // document type's own declarations are not honoured.
    bool skipMarkup() {
        if (text_.compare(position_, 4, "<!--") == 0) {
            position_ = find("-->", position_ + 4) + 3;
        } else if (text_.compare(position_, 2, "<?") == 0) {
            position_ = find("?>", position_ + 2) + 2;
        } else if (text_.compare(position_, 9, "<!DOCTYPE") == 0) {
            const std::size_t close = find(">", position_);
            const std::size_t bracket = text_.find('[', position_);
            // If a bracket comes before the first '>', the declaration has an internal subset, so
            // the cursor moves to its ']' and then to the next '>'. For example, in <!DOCTYPE
            // plist [ <!ENTITY x "y"> ]> the '>' inside the subset is not taken as the end.
            position_ = bracket < close ? find("]", bracket) : close;
            position_ = find(">", position_) + 1;
        } else {
            return false;
        }
        return true;
    }

    void openElement() {
        const std::size_t close = find(">", position_);
        // The tag is everything between '<' and '>'. A trailing '/' marks an empty element, and
        // any attributes after the name are ignored.
        std::string_view tag = text_.substr(position_ + 1, close - position_ - 1);
        position_ = close + 1;
        const bool empty = !tag.empty() && tag.back() == '/';
        if (empty) tag.remove_suffix(1);
        const std::size_t nameEnd = std::min(tag.size(), tag.find_first_of(" \t\r\n"));
        const auto element = elementNamed(tag.substr(0, nameEnd));
        if (!element) malformedXml("it holds an element that is not part of a property list");
        if (*element == Element::plist) {
            // A plist element is allowed only at the top level and only once. Its closing tag pops
            // it but sends nothing to the builder.
            if (!open_.empty() || sawPlist_) malformedXml("a plist element stands inside another");
            sawPlist_ = true;
            if (!empty) open_.push_back(Element::plist);
            return;
        }
        if (!open_.empty() && open_.back() != Element::dict && open_.back() != Element::array &&
            open_.back() != Element::plist) {
            malformedXml("an element stands inside a value");
        }
        // This is set before scalar() runs so that a key can tell whether its parent is a
        // dictionary.
        inDictionary_ = !open_.empty() && open_.back() == Element::dict;
        switch (*element) {
            case Element::dict:
            case Element::array:
                if (*element == Element::dict) builder_.beginDictionary();
                else builder_.beginArray();
                if (empty) builder_.end();
                else open_.push_back(*element);
                return;
            case Element::yes:
            case Element::no:
                // Booleans carry no value text, so only whitespace may stand before the next tag.
                // The element is pushed so that its closing tag matches in closeElement.
                if (!empty) {
                    const std::size_t closing = find("<", position_);
                    if (!trimmed(text_.substr(position_, closing - position_)).empty()) {
                        malformedXml("a boolean holds text");
                    }
                    position_ = closing;
                    open_.push_back(*element);
                }
                return scalar(*element, {});
            default:
                break;
        }
        // An empty scalar element such as <string/> is read as empty text and is never pushed. An
        // empty integer, real, date or data therefore reaches the builder as a problem.
        if (empty) return scalar(*element, {});
        open_.push_back(*element);
        scalar(*element, content());
    }

    // The text up to the next element's tag, with references and CDATA sections resolved.
    std::string content() {
        std::string result;
        while (true) {
            const std::size_t next = find("<", position_);
            appendText(result, text_.substr(position_, next - position_));
            position_ = next;
            if (text_.compare(position_, 9, "<![CDATA[") == 0) {
                const std::size_t end = find("]]>", position_ + 9);
                result.append(text_.substr(position_ + 9, end - position_ - 9));
                position_ = end + 3;
            } else if (text_.compare(position_, 4, "<!--") == 0) {
                position_ = find("-->", position_ + 4) + 3;
            } else {
                return result;
            }
        }
    }

    // Resolves the five predefined entities and numeric character references, and throws on
    // anything else. For example "a&lt;b" gives "a<b", and "&#65;" appends code point 65 encoded
    // as UTF-8.
    void appendText(std::string& result, std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t amp = piece.find('&');
            result.append(piece.substr(0, amp));
            if (amp == std::string_view::npos) return;
            const std::size_t semicolon = piece.find(';', amp);
            if (semicolon == std::string_view::npos) malformedXml("a reference is not closed");
            const std::string_view name = piece.substr(amp + 1, semicolon - amp - 1);
            if (name == "lt") result += '<';
            else if (name == "gt") result += '>';
            else if (name == "amp") result += '&';
            else if (name == "quot") result += '"';
            else if (name == "apos") result += '\'';
            else if (name.size() > 1 && name[0] == '#') {
                // Only a lowercase x marks hexadecimal, so "&#X41;" is parsed as decimal digits
                // "X41" and fails.
                const bool hex = name[1] == 'x';
                const std::string_view digits = name.substr(hex ? 2 : 1);
                std::uint32_t point = 0;
                const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                                          point, hex ? 16 : 10);
                if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
                    point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
                    malformedXml("a character reference is invalid");
                }
                result += utf8Encoded(point);
            } else {
                malformedXml("it refers to an entity that is not defined");
            }
            piece.remove_prefix(semicolon + 1);
        }
    }

    void scalar(Element element, std::string text) {
        switch (element) {
            case Element::key: {
                // A key outside a dictionary throws because the structure is damaged. Bad key
                // text, by contrast, is reported to the builder.
                if (!inDictionary_) malformedXml("a key stands outside a dictionary");
                if (auto why = textProblem(text, "A dictionary key")) {
                    return builder_.keyProblem(*why);
                }
                return builder_.key(std::move(text));
            }
            case Element::string:
                if (auto why = textProblem(text, "A string")) return builder_.problem(*why);
                return builder_.value(std::move(text));
            case Element::integer:
                if (auto number = parseInteger(text)) return builder_.value(*number);
                return builder_.problem("An integer is not a number of 64 bits.");
            case Element::real:
                if (auto number = parseReal(text)) return builder_.value(*number);
                return builder_.problem("A real is not a number.");
            case Element::date: {
                // The date text is converted to seconds first, and dateProblem then checks that
                // the result lies in the supported range.
                const auto seconds = parseIso8601(trimmed(text));
                if (!seconds) return builder_.problem("A date is not written as one.");
                if (auto why = dateProblem(Date(*seconds))) return builder_.problem(*why);
                return builder_.value(Date(*seconds));
            }
            case Element::data:
                if (auto bytes = base64Decoded(text)) return builder_.value(Data(std::move(*bytes)));
                return builder_.problem("Data is not written in base 64.");
            case Element::yes:
            case Element::no:
                return builder_.value(element == Element::yes);
            default:
                malformedXml("an element is misplaced");
        }
    }

    // The name inside "</...>" is trimmed and must equal the top of the open stack. Only dict and
    // array closings end a container on the builder.
    void closeElement() {
        const std::size_t close = find(">", position_);
        const auto element = elementNamed(trimmed(text_.substr(position_ + 2, close - position_ - 2)));
        position_ = close + 1;
        if (open_.empty() || !element || *element != open_.back()) {
            malformedXml("a closing tag does not match its element");
        }
        open_.pop_back();
        if (*element == Element::dict || *element == Element::array) builder_.end();
    }

    // A view of the caller's bytes, which must outlive read().
    std::string_view text_;
    std::size_t position_ = 0;
    PropertyListBuilder& builder_;
    std::vector<Element> open_;
    // Whether the element being read stands directly in a dictionary.
    bool inDictionary_ = false;
    bool sawPlist_ = false;
};

}  // namespace

void readXmlPropertyList(const std::uint8_t* bytes, std::size_t size,
                         PropertyListBuilder& builder) {
    // The builder must hold a full value afterwards, so an empty document or a bare <plist/> is
    // refused.
    XmlReader(bytes, size, builder).read();
    if (!builder.complete()) malformedXml("it holds no complete value");
}

}  // namespace platform
