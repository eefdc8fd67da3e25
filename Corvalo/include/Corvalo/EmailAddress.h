#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Corvalo/CaseNameError.h"
#include "platform/formats/Codable.h"

namespace corvalo {

namespace detail {

struct EmailErrorCases {
    enum class Case {
        quotesMustCoverEntireLocalSection,
        escapesAndSpacesOnlyAllowedWithinQuotes,
        invalidFormat,
        escapedSequenceUnfinished,
        scannerError,
        noAtSign,  // declared only: a missing "@" is invalidFormat
        invalidLength,
        localSectionInvalidLength,
        localSectionStartsOrEndsWithDot,
        localSectionHasConsecutiveDots,
    };
    static constexpr std::string_view typeName = "EmailError";
    static constexpr std::string_view names[] = {
        "quotesMustCoverEntireLocalSection",
        "escapesAndSpacesOnlyAllowedWithinQuotes",
        "invalidFormat",
        "escapedSequenceUnfinished",
        "scannerError",
        "noAtSign",
        "invalidLength",
        "localSectionInvalidLength",
        "localSectionStartsOrEndsWithDot",
        "localSectionHasConsecutiveDots",
    };
};

struct DomainErrorCases {
    enum class Case {
        invalidLength,
        hasConsecutiveDots,
        hasNoTLD,
        hasInvalidCharacters,
        startsOrEndsWithDot,
        startsOrEndsWithHyphen,
        hasSectionWithInvalidCharacterCount,
    };
    static constexpr std::string_view typeName = "DomainError";
    static constexpr std::string_view names[] = {
        "invalidLength",
        "hasConsecutiveDots",
        "hasNoTLD",
        "hasInvalidCharacters",
        "startsOrEndsWithDot",
        "startsOrEndsWithHyphen",
        "hasSectionWithInvalidCharacterCount",
    };
};

}  // namespace detail

// An e-mail address whose text passed a fixed set of syntax rules, graded by how widely mail
// software accepts its form. Purely syntactic: nothing is looked up. Lengths and positions
// count user-perceived characters. Equal (and hashed) by the text alone.
class EmailAddress {
public:
    enum class SupportLevel : std::int64_t {
        widelySupported = 0,
        mostlySupported = 1,
        technicallySupported = 2,
    };
    // The level with that raw value; none for anything but 0, 1 and 2.
    static std::optional<SupportLevel> supportLevel(std::int64_t rawValue);

    // The whole text and the local section.
    using EmailError = CaseNameError<detail::EmailErrorCases>;
    // The domain.
    using DomainError = CaseNameError<detail::DomainErrorCases>;

    // What the local-section scan finds: the local section as built (quotes and escape pairs
    // kept, quoted spaces and quoted "@" left out), the rest of the text after the first
    // unquoted "@", and the grade so far.
    struct LocalSectionScan {
        std::string localSection;
        std::string domain;
        SupportLevel supportLevel;
    };

    // Validates with requireTLD true; no value for text that fails.
    static std::optional<EmailAddress> fromRawValue(std::string rawValue);
    // Validates with the flag; throws the EmailError or DomainError of the first failed rule.
    EmailAddress(std::string rawValue, bool requireTLD);

    // The grade of a valid text, or the first failed rule's error. A text holding a NUL byte
    // is refused as invalidFormat: a C text of it would end early and read as another address.
    static SupportLevel validate(std::string_view text, bool requireTLD);
    // Splits at the first unquoted "@"; throws EmailError.
    static LocalSectionScan scanLocalSection(std::string_view text);
    // Throws the domain's first failed rule as DomainError.
    static void validateDomain(std::string_view domain, bool requireTLD);

    const std::string& rawValue() const { return rawValue_; }
    SupportLevel supportLevel() const { return supportLevel_; }
    bool requireTLD() const { return requireTLD_; }

    // With requireTLD a bare text; otherwise a record of "rawValue" and "requireTLD" (false).
    void encode(platform::Encoder& encoder) const;
    // The bare text validated with requireTLD true, else, unless that threw an EmailError, the
    // record ("requireTLD" absent means true). The grade is computed anew.
    static EmailAddress decode(const platform::Decoder& decoder);

    friend bool operator==(const EmailAddress& a, const EmailAddress& b) {
        return a.rawValue_ == b.rawValue_;
    }

private:
    std::string rawValue_;
    SupportLevel supportLevel_;
    bool requireTLD_;
};

}  // namespace corvalo

template <>
struct std::hash<corvalo::EmailAddress> {
    std::size_t operator()(const corvalo::EmailAddress& address) const {
        return std::hash<std::string>{}(address.rawValue());
    }
};
