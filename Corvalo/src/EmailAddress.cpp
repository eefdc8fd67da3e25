#include "Corvalo/EmailAddress.h"

#include <algorithm>
#include <vector>

#include "platform/values/Graphemes.h"

namespace corvalo {

namespace {

using Characters = std::vector<std::string_view>;
using SupportLevel = EmailAddress::SupportLevel;
using EmailCase = EmailAddress::EmailError::Case;
using DomainCase = EmailAddress::DomainError::Case;

bool containsCharacter(const Characters& characters, std::string_view wanted) {
    return std::find(characters.begin(), characters.end(), wanted) != characters.end();
}

// Two "." characters next to each other (a "." fused with a combining mark is another
// character).
bool hasConsecutiveDots(const Characters& characters) {
    return std::adjacent_find(characters.begin(), characters.end(),
                              [](std::string_view a, std::string_view b) {
                                  return a == "." && b == ".";
                              }) != characters.end();
}

bool startsOrEndsWith(const Characters& characters, std::string_view wanted) {
    return !characters.empty() && (characters.front() == wanted || characters.back() == wanted);
}

// The four characters that end a run of ordinary ones. They are ASCII, so a character holding
// one of their bytes holds that character, alone or fused with others.
bool holdsSpecial(std::string_view character) {
    return character.find_first_of("\\@\" ") != std::string_view::npos;
}

SupportLevel raised(SupportLevel level, SupportLevel atLeast) { return std::max(level, atLeast); }

}  // namespace

std::optional<SupportLevel> EmailAddress::supportLevel(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<SupportLevel>(rawValue);
}

std::optional<EmailAddress> EmailAddress::fromRawValue(std::string rawValue) {
    try {
        return EmailAddress(std::move(rawValue), true);
    } catch (const EmailError&) {
    } catch (const DomainError&) {
    }
    return std::nullopt;
}

EmailAddress::EmailAddress(std::string rawValue, bool requireTLD)
    : supportLevel_(validate(rawValue, requireTLD)), requireTLD_(requireTLD) {
    rawValue_ = std::move(rawValue);
}

EmailAddress::LocalSectionScan EmailAddress::scanLocalSection(std::string_view text) {
    const Characters characters = platform::graphemes(text);
    LocalSectionScan scan{{}, {}, SupportLevel::widelySupported};
    bool inQuotes = false;
    bool atFound = false;
    std::size_t at = 0;
    while (at < characters.size()) {
        if (atFound) {
            const std::size_t offset =
                static_cast<std::size_t>(characters[at].data() - text.data());
            scan.domain = std::string(text.substr(offset));
            return scan;
        }
        std::string chunk;
        while (at < characters.size() && !holdsSpecial(characters[at])) {
            chunk += characters[at++];
        }
        if (at == characters.size()) {
            throw EmailError(EmailCase::invalidFormat);
        }
        const std::string_view special = characters[at++];
        if (special == "\\") {
            if (!inQuotes) {
                throw EmailError(EmailCase::escapesAndSpacesOnlyAllowedWithinQuotes);
            }
            if (at == characters.size()) {
                throw EmailError(EmailCase::escapedSequenceUnfinished);
            }
            chunk += special;
            chunk += characters[at++];
            scan.supportLevel = SupportLevel::technicallySupported;
        } else if (special == "@") {
            // Inside quotes it is passed over, and left out of the local section.
            atFound = !inQuotes;
        } else if (special == "\"") {
            chunk += special;
            // A closing quote must end the local section: the "@" after it is read (not
            // consumed) here and taken by the next pass.
            if (inQuotes && (at == characters.size() || characters[at] != "@")) {
                throw EmailError(EmailCase::quotesMustCoverEntireLocalSection);
            }
            inQuotes = !inQuotes;
            scan.supportLevel = SupportLevel::technicallySupported;
        } else if (special == " ") {
            if (!inQuotes) {
                throw EmailError(EmailCase::escapesAndSpacesOnlyAllowedWithinQuotes);
            }
            scan.supportLevel = SupportLevel::technicallySupported;
        } else {
            throw EmailError(EmailCase::scannerError);
        }
        scan.localSection += chunk;
    }
    return scan;
}

void EmailAddress::validateDomain(std::string_view domain, bool requireTLD) {
    const Characters characters = platform::graphemes(domain);
    if (characters.empty() || characters.size() > 253) {
        throw DomainError(DomainCase::invalidLength);
    }
    if (hasConsecutiveDots(characters)) {
        throw DomainError(DomainCase::hasConsecutiveDots);
    }
    if (requireTLD && !containsCharacter(characters, ".")) {
        throw DomainError(DomainCase::hasNoTLD);
    }
    if (startsOrEndsWith(characters, ".")) {
        throw DomainError(DomainCase::startsOrEndsWithDot);
    }
    if (startsOrEndsWith(characters, "-")) {
        throw DomainError(DomainCase::startsOrEndsWithHyphen);
    }
    std::size_t labelLength = 0;
    for (const std::string_view character : characters) {
        labelLength = character == "." ? 0 : labelLength + 1;
        if (labelLength >= 64) {
            throw DomainError(DomainCase::hasSectionWithInvalidCharacterCount);
        }
    }
    const bool allowed = std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.';
    });
    if (!allowed) {
        throw DomainError(DomainCase::hasInvalidCharacters);
    }
}

SupportLevel EmailAddress::validate(std::string_view text, bool requireTLD) {
    const std::size_t length = platform::graphemeCount(text);
    if (length < 3 || length > 255) {
        throw EmailError(EmailCase::invalidLength);
    }
    if (text.find('\0') != std::string_view::npos) {
        throw EmailError(EmailCase::invalidFormat);
    }
    const LocalSectionScan scan = scanLocalSection(text);
    const Characters local = platform::graphemes(scan.localSection);
    if (local.empty() || local.size() > 64) {
        throw EmailError(EmailCase::localSectionInvalidLength);
    }
    if (startsOrEndsWith(local, ".")) {
        throw EmailError(EmailCase::localSectionStartsOrEndsWithDot);
    }
    if (hasConsecutiveDots(local)) {
        throw EmailError(EmailCase::localSectionHasConsecutiveDots);
    }
    validateDomain(scan.domain, requireTLD);

    SupportLevel level = scan.supportLevel;
    if (containsCharacter(local, "+")) {
        level = raised(level, SupportLevel::mostlySupported);
    }
    for (const std::string_view unusual : {"/", "=", "!", "%", "$"}) {
        if (containsCharacter(local, unusual)) {
            level = SupportLevel::technicallySupported;
        }
    }
    if (!requireTLD && scan.domain.find('.') == std::string::npos) {
        level = SupportLevel::technicallySupported;
    }
    return level;
}

void EmailAddress::encode(platform::Encoder& encoder) const {
    if (requireTLD_) {
        encoder.singleValueContainer().encodeString(rawValue_);
        return;
    }
    auto container = encoder.container();
    container.encode(rawValue_, "rawValue");
    container.encode(false, "requireTLD");
}

EmailAddress EmailAddress::decode(const platform::Decoder& decoder) {
    try {
        return EmailAddress(decoder.singleValueContainer().decodeString(), true);
    } catch (const EmailError&) {
        throw;
    } catch (const platform::DecodingError&) {
    } catch (const DomainError&) {
    }
    const auto container = decoder.container();
    const bool requireTLD = container.decodeIfPresent<bool>("requireTLD").value_or(true);
    return EmailAddress(container.decode<std::string>("rawValue"), requireTLD);
}

}  // namespace corvalo
