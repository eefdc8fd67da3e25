// Feeds any bytes to the e-mail validator: it must answer with a grade or one of its own
// errors, agree with itself across the two constructions, and keep what it promises of a
// valid text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Corvalo/EmailAddress.h"
#include "platform/values/Graphemes.h"
#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"

using corvalo::EmailAddress;

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

std::optional<EmailAddress::SupportLevel> gradeOf(const std::string& text, bool requireTLD) {
    try {
        return EmailAddress::validate(text, requireTLD);
    } catch (const EmailAddress::EmailError&) {
    } catch (const EmailAddress::DomainError&) {
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto strict = gradeOf(text, true);
    const auto lenient = gradeOf(text, false);
    // Demanding a dot in the domain only ever refuses more.
    check(!strict || lenient);
    check(EmailAddress::fromRawValue(text).has_value() == strict.has_value());
    if (lenient) {
        const std::size_t length = platform::graphemeCount(text);
        check(length >= 3 && length <= 255);
        check(text.find('\0') == std::string::npos);
        // The coded form gives the same value back, whenever a property list can hold the
        // text (it refuses ill-formed UTF-8).
        const EmailAddress address(text, false);
        try {
            const auto coded = platform::PropertyListEncoder{}.encodeToPropertyList(address);
            const auto decoded =
                platform::PropertyListDecoder{}.decodeFromPropertyList<EmailAddress>(coded);
            check(decoded == address && !decoded.requireTLD());
        } catch (const platform::EncodingError&) {
        }
    }
    return 0;
}
